// The buffer file benchmark's loopback server on POSIX sockets.
#include "bench_buffer_file_os.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_socket_posix.h"

namespace
{
// "ORVD", version 1, the body's length as 8 bytes little-endian.
constexpr size_t header_size = 13;

std::string frame(const std::string& body)
{
	std::string out = "ORVD\x01";
	uint64_t n = body.size();

	// Lowest byte first: a body of 300 bytes gives 0x2c, 0x01 and six zeros.
	for (int i = 0; i < 8; i++)
		out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));

	return out + body;
}

// Handles one connection at a time, one request each, until accept fails.
void serve(int listener)
{
	const std::string answer = frame(R"({"response":"success","info":"processed"})");
	std::vector<char> body;

	for (;;)
	{
		const int fd = ::accept(listener, nullptr, nullptr);

		if (0 > fd)
			return;

		char header[header_size];

		if (bench::read_exact(fd, header, sizeof(header)))
		{
			uint64_t n = 0;

			for (int i = 7; i >= 0; i--)
				n = (n << 8) | static_cast<unsigned char>(header[5 + i]);
			body.resize(n);
			// The body is drained before answering: closing a socket with unread input can reset
			// the connection and lose the answer.
			if (bench::read_exact(fd, body.data(), n))
				bench::send_all(fd, answer.data(), answer.size());
		}
		::close(fd);
	}
}
}  // namespace

unsigned short bench::start_success_server()
{
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};
	socklen_t len = sizeof(addr);

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port in addr is still 0, so bind lets the system pick a free one, and getsockname writes
	// it back into addr for the return value.
	if (0 > fd || 0 != ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || 0 != ::listen(fd, 64) ||
			0 != ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len))
	{
		return 0;
	}

	// The socket is already listening, so clients may connect before the thread reaches accept;
	// they wait in the queue.
	std::thread(serve, fd).detach();

	return ntohs(addr.sin_port);
}
