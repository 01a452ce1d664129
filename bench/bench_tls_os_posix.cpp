// The system side of the TLS benchmark on the native build.
#include "bench_tls_os.h"

#include <unistd.h>

#include <cstdio>

namespace bench_os
{
std_streams_keeper::std_streams_keeper() : in_(dup(STDIN_FILENO)), out_(dup(STDOUT_FILENO)), err_(dup(STDERR_FILENO))
{
}

std_streams_keeper::~std_streams_keeper()
{
	std::fflush(stdout);
	std::fflush(stderr);

	const int saved[] = {in_, out_, err_};
	const int target[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

	for (int i = 0; i < 3; i++)
	{
		if (0 <= saved[i])
		{
			dup2(saved[i], target[i]);
			close(saved[i]);
		}
	}
}
}  // namespace bench_os
