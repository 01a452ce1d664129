// The tests' raw peer over BSD sockets.
#include "raw_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace raw_peer
{

namespace
{

// Works on numeric IPv4 and IPv6 addresses alike: the text is turned into a socket address, and
// its family then decides which kind of socket is opened. Sockets opened or accepted here get the
// same send and receive time limits, so the plain blocking loops further down need no timers of
// their own. Failures come back as none, false, zero or short text, which leaves the calling test
// to assert on them.
bool make_address(const char* ip, unsigned short port, sockaddr_storage& ss, socklen_t& len)
{
	// Clears the IPv6 flow and scope fields too, which are not set below.
	std::memset(&ss, 0, sizeof(ss));

	auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);

	// inet_pton returns 1 only for text valid in the given family, so "::1" fails here and is
	// tried as IPv6 next; a host name fails both.
	if (1 == inet_pton(AF_INET, ip, &v4->sin_addr))
	{
		v4->sin_family = AF_INET;
		v4->sin_port = htons(port);
		len = sizeof(sockaddr_in);
		return true;
	}

	auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);

	if (1 == inet_pton(AF_INET6, ip, &v6->sin6_addr))
	{
		v6->sin6_family = AF_INET6;
		v6->sin6_port = htons(port);
		len = sizeof(sockaddr_in6);
		return true;
	}

	return false;
}

// The limits hold for each single call, not for a whole transfer; a call that runs out returns -1,
// which the loops below take as the end.
void set_deadline(int fd)
{
	timeval tv = {};

	tv.tv_sec = deadline_seconds;
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

handle open_socket(const char* ip, unsigned short port, int type, sockaddr_storage& ss, socklen_t& len)
{
	if (!make_address(ip, port, ss, len))
		return none;

	int fd = socket(ss.ss_family, type, 0);

	if (-1 != fd)
		set_deadline(fd);

	// A failed socket() gives -1, the same value as none, so callers need only one check.
	return fd;
}

}

void startup()
{
}

handle tcp_bind(const char* ip, unsigned short& port, bool listen, int backlog)
{
	sockaddr_storage ss;
	socklen_t len;
	handle h = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (none == h)
		return none;

	if (0 != ::bind(static_cast<int>(h), reinterpret_cast<sockaddr*>(&ss), len) ||
			(listen && 0 != ::listen(static_cast<int>(h), backlog)))
	{
		::close(static_cast<int>(h));
		return none;
	}

	// Read back from the socket because port 0 lets the system choose; the caller needs the real
	// number to connect.
	port = local_port(h);

	return h;
}

handle tcp_accept(handle listener)
{
	pollfd pfd = {static_cast<int>(listener), POLLIN, 0};

	// Gives 1 when a connection is waiting, 0 when the time is up and -1 on error.
	if (1 != poll(&pfd, 1, deadline_seconds * 1000))
		return none;

	int fd = ::accept(static_cast<int>(listener), nullptr, nullptr);

	if (-1 != fd)
		set_deadline(fd);

	return fd;
}

handle tcp_connect(const char* ip, unsigned short port)
{
	sockaddr_storage ss;
	socklen_t len;
	handle h = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (none != h && 0 != ::connect(static_cast<int>(h), reinterpret_cast<sockaddr*>(&ss), len))
	{
		::close(static_cast<int>(h));
		return none;
	}

	return h;
}

handle tcp_connect_started(const char* ip, unsigned short port)
{
	sockaddr_storage ss;
	socklen_t len;
	handle h = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (none != h)
	{
		// Must come before the connect, which then returns at once with the handshake still under
		// way; its result says nothing final and is dropped. The socket stays non-blocking
		// afterwards.
		fcntl(static_cast<int>(h), F_SETFL, O_NONBLOCK);
		(void)::connect(static_cast<int>(h), reinterpret_cast<sockaddr*>(&ss), len);
	}

	return h;
}

bool send_all(handle h, std::string_view data)
{
	while (!data.empty())
	{
		// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
		// that would end the test program. A send may take only part of the data, hence the loop.
		ssize_t n = ::send(static_cast<int>(h), data.data(), data.size(), MSG_NOSIGNAL);

		if (0 >= n)
			return false;

		data.remove_prefix(static_cast<size_t>(n));
	}

	return true;
}

std::string recv_until_close(handle h)
{
	std::string out;
	char buf[65536];
	ssize_t n;

	while (0 < (n = ::recv(static_cast<int>(h), buf, sizeof(buf), 0)))
		out.append(buf, static_cast<size_t>(n));

	return out;
}

std::string recv_exact(handle h, size_t size)
{
	std::string out;
	char buf[65536];

	while (out.size() < size)
	{
		// Never asks for more than is still missing, so later bytes stay in the socket for the
		// next call: for 70000 bytes, at most 65536 are requested first, and 4464 once those have
		// arrived.
		ssize_t n = ::recv(static_cast<int>(h), buf, std::min(sizeof(buf), size - out.size()), 0);

		if (0 >= n)
			break;

		out.append(buf, static_cast<size_t>(n));
	}

	return out;
}

void shutdown_send(handle h)
{
	::shutdown(static_cast<int>(h), SHUT_WR);
}

unsigned short local_port(std::intptr_t h)
{
	sockaddr_storage ss;
	socklen_t len = sizeof(ss);

	if (0 != getsockname(static_cast<int>(h), reinterpret_cast<sockaddr*>(&ss), &len))
		return 0;

	if (AF_INET == ss.ss_family)
		return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);

	return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

handle udp_bind(const char* ip, unsigned short& port)
{
	sockaddr_storage ss;
	socklen_t len;
	handle h = open_socket(ip, port, SOCK_DGRAM, ss, len);

	if (none != h && 0 != ::bind(static_cast<int>(h), reinterpret_cast<sockaddr*>(&ss), len))
	{
		::close(static_cast<int>(h));
		return none;
	}

	if (none != h)
		port = local_port(h);

	return h;
}

bool udp_send_to(handle h, const char* ip, unsigned short port, std::string_view data)
{
	sockaddr_storage ss;
	socklen_t len;

	if (!make_address(ip, port, ss, len))
		return false;

	// Compared as signed values, so a failure's -1 matches no size.
	return static_cast<ssize_t>(data.size()) ==
			::sendto(static_cast<int>(h), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&ss), len);
}

std::string udp_recv_from(handle h, unsigned short& from_port)
{
	static thread_local char buf[65536];
	sockaddr_storage ss;
	socklen_t len = sizeof(ss);
	ssize_t n = ::recvfrom(static_cast<int>(h), buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&ss), &len);

	// from_port is left untouched on failure; an empty datagram also gives empty text but does set
	// it.
	if (0 > n)
		return {};

	from_port = AF_INET == ss.ss_family ? ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port) :
			ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);

	return std::string(buf, static_cast<size_t>(n));
}

void close(handle h)
{
	// Accepting none lets a test's teardown close a handle that was already given up.
	if (none != h)
		::close(static_cast<int>(h));
}

bool set_nonblocking(handle h)
{
	int flags = fcntl(static_cast<int>(h), F_GETFL);

	// Adds to the flags already set rather than replacing them.
	return -1 != flags && 0 == fcntl(static_cast<int>(h), F_SETFL, flags | O_NONBLOCK);
}

bool running_under_wine()
{
	return false;
}

void close_with_reset(handle h)
{
	// A linger time of zero makes the close send a reset.
	linger off = {1, 0};

	setsockopt(static_cast<int>(h), SOL_SOCKET, SO_LINGER, &off, sizeof(off));
	::close(static_cast<int>(h));
}

bool sends_at_once(std::intptr_t h)
{
	int on = 0;
	socklen_t len = sizeof(on);

	return 0 == getsockopt(static_cast<int>(h), IPPROTO_TCP, TCP_NODELAY, &on, &len) && 0 != on;
}

bool inherited_by_children(handle h)
{
	const int flags = fcntl(static_cast<int>(h), F_GETFD);

	return -1 != flags && 0 == (flags & FD_CLOEXEC);
}

std::vector<error_code> accept_transient_errors()
{
	return {{ECONNABORTED, "ECONNABORTED"}, {EPROTO, "EPROTO"}, {ENETDOWN, "ENETDOWN"},
			{ENOPROTOOPT, "ENOPROTOOPT"}, {EHOSTDOWN, "EHOSTDOWN"}, {ENONET, "ENONET"},
			{EHOSTUNREACH, "EHOSTUNREACH"}, {EOPNOTSUPP, "EOPNOTSUPP"}, {ENETUNREACH, "ENETUNREACH"}};
}

std::vector<error_code> accept_lasting_errors()
{
	return {{EMFILE, "EMFILE"}, {ENFILE, "ENFILE"}, {ENOBUFS, "ENOBUFS"}, {ENOMEM, "ENOMEM"}, {EBADF, "EBADF"}};
}

void set_last_error(int code)
{
	errno = code;
}

}
