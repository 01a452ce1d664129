// The system side of the benchmarks against grep and md5sum: running a
// reference program, timed by the wall clock, with its output captured.
#ifndef BENCH_GREP_OS_H
#define BENCH_GREP_OS_H

#include <string>
#include <vector>

namespace bench_grep_os
{
struct run_result
{
	int exit_code = -1;  // -1: not started or ended by a signal
	double seconds = 0;  // wall clock from start to exit
	double cpu_seconds = 0;  // the processor time it used, user and system
	std::string out;     // its standard output
};

// Runs argv[0] (looked up in PATH) with its standard output captured and its
// standard error going to ours.
run_result run(const std::vector<std::string>& argv);

// The processor time this process has used so far, user and system, in
// seconds.
double process_cpu_seconds();
}  // namespace bench_grep_os

#endif
