// The system side of the TLS benchmark.
#ifndef BENCH_TLS_OS_H
#define BENCH_TLS_OS_H

namespace bench_os
{
// Keeps the standard streams while something redirects them (opening a log
// file sends them into the file) and puts them back when it goes.
class std_streams_keeper
{
public:
	std_streams_keeper();
	~std_streams_keeper();
	std_streams_keeper(const std_streams_keeper&) = delete;
	std_streams_keeper& operator=(const std_streams_keeper&) = delete;

private:
	int in_, out_, err_;
};
}  // namespace bench_os

#endif
