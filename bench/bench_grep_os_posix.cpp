// A reference program as a child process, its output through a pipe.
#include "bench_grep_os.h"

#include <cerrno>
#include <chrono>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_grep_os
{
run_result run(const std::vector<std::string>& argv)
{
	run_result r;
	std::vector<char*> args;
	int fds[2];

	// The pointers refer to the caller's strings, which stay alive through the call; execvp needs
	// the closing null.
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);

	if (0 != pipe(fds))
		return r;

	const auto start = std::chrono::steady_clock::now();
	const pid_t pid = fork();

	if (0 == pid)
	{
		dup2(fds[1], 1);
		close(fds[0]);
		close(fds[1]);
		execvp(args[0], args.data());
		// Reached only if execvp fails; _exit avoids flushing stdio buffers copied from the
		// parent, and the caller sees exit code 127.
		_exit(127);
	}

	// While the parent held this write end open, the read loop would never see end of file.
	close(fds[1]);

	if (-1 == pid)
	{
		close(fds[0]);
		return r;
	}

	char buffer[4096];
	ssize_t n;

	// Reading comes before waiting, because a child that fills the pipe blocks until someone
	// empties it.
	while (0 < (n = read(fds[0], buffer, sizeof(buffer))))
		r.out.append(buffer, static_cast<size_t>(n));
	close(fds[0]);

	int status = 0;
	struct rusage usage = {};

	// wait4 reports the usage of this child, not of all children; a signal only restarts the wait.
	while (-1 == wait4(pid, &status, 0, &usage) && EINTR == errno)
		;

	r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	r.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
			static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

	return r;
}
// A running total since the process started, so an interval is the difference of two calls.
double process_cpu_seconds()
{
	struct rusage usage = {};

	getrusage(RUSAGE_SELF, &usage);

	return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
			static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace bench_grep_os
