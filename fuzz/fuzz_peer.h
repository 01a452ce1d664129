// A connection whose peer has sent the fuzz input and closed its side: the
// code under test reads it through the library's own socket calls.
#ifndef ORV_FUZZ_PEER_H
#define ORV_FUZZ_PEER_H

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

struct fuzz_peer
{
	int ours = -1;    // the product's side, handed to a connection
	int theirs = -1;  // the peer's side
	size_t sent = 0;  // how much of the input the peer could send

	// The peer's bytes wait in the socket; what does not fit is not sent, so
	// that the one thread never blocks on its own connection.
	fuzz_peer(const uint8_t* data, size_t size)
	{
		int fds[2];

		if (0 != socketpair(AF_UNIX, SOCK_STREAM, 0, fds))
			std::abort();
		theirs = fds[0];
		ours = fds[1];

		const int send_size = 1 << 20;

		(void)setsockopt(theirs, SOL_SOCKET, SO_SNDBUF, &send_size, sizeof(send_size));
		fcntl(theirs, F_SETFL, O_NONBLOCK);
		while (sent < size)
		{
			const ssize_t n = write(theirs, data + sent, size - sent);

			if (n <= 0)
				break;
			sent += static_cast<size_t>(n);
		}
		shutdown(theirs, SHUT_WR);
		fcntl(theirs, F_SETFL, 0);
	}
	~fuzz_peer() { close(theirs); }
	fuzz_peer(const fuzz_peer&) = delete;
	fuzz_peer& operator=(const fuzz_peer&) = delete;

	// Everything the product's side sent until it closed.
	std::string read_all() const
	{
		std::string answer;
		char buffer[4096];

		for (;;)
		{
			const ssize_t n = read(theirs, buffer, sizeof(buffer));

			if (n <= 0)
				return answer;
			answer.append(buffer, static_cast<size_t>(n));
		}
	}
};

#endif
