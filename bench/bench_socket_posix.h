// Whole reads and writes on a socket, for the native load drivers and their
// minimal servers.
#ifndef BENCH_SOCKET_POSIX_H
#define BENCH_SOCKET_POSIX_H

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace bench
{
// Reads exactly size bytes; false on an error or an early close.
inline bool read_exact(int fd, char* buf, size_t size)
{
	while (0 < size)
	{
		ssize_t got = ::recv(fd, buf, size, 0);

		if (0 >= got)
			return false;

		buf += got;
		size -= static_cast<size_t>(got);
	}

	return true;
}

// Sends all size bytes; false on an error. A peer that has gone away fails
// the call instead of raising SIGPIPE.
inline bool send_all(int fd, const char* buf, size_t size)
{
	while (0 < size)
	{
		ssize_t put = ::send(fd, buf, size, MSG_NOSIGNAL);

		if (0 >= put)
			return false;

		buf += put;
		size -= static_cast<size_t>(put);
	}

	return true;
}
}  // namespace bench

#endif
