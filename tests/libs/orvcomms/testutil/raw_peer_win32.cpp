// The tests' raw peer over Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "raw_peer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace raw_peer
{

namespace
{

// Gives the tests plain TCP and UDP sockets through direct Winsock calls. Sockets travel as
// integer handles, converted at each call by to_socket and from_socket, with none standing for
// failure. The functions that create a socket from an address go through open_socket, which starts
// Winsock, parses the address and sets the time-outs before bind or connect runs. Calls then block
// up to the deadline, except on sockets from tcp_connect_started or passed to set_nonblocking.
SOCKET to_socket(handle h)
{
	return static_cast<SOCKET>(h);
}

// INVALID_SOCKET becomes none here, so callers outside compare with a single failure value.
handle from_socket(SOCKET s)
{
	return INVALID_SOCKET == s ? none : static_cast<handle>(s);
}

bool make_address(const char* ip, unsigned short port, sockaddr_storage& ss, int& len)
{
	// Fields not set below, such as the IPv6 flow info and scope id, must be zero rather than
	// stack contents.
	std::memset(&ss, 0, sizeof(ss));

	auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);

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

void set_deadline(SOCKET s)
{
	// Winsock takes these two time-outs as a DWORD in milliseconds, not as a timeval.
	DWORD ms = deadline_seconds * 1000;

	setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
	setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
}

SOCKET open_socket(const char* ip, unsigned short port, int type, sockaddr_storage& ss, int& len)
{
	// Winsock must be running before inet_pton() and socket() are called.
	startup();

	if (!make_address(ip, port, ss, len))
		return INVALID_SOCKET;

	SOCKET s = socket(ss.ss_family, type, 0);

	if (INVALID_SOCKET != s)
		set_deadline(s);

	return s;
}

}

void startup()
{
	static std::once_flag once;

	// Threads that arrive during the first call wait until it ends, so none gets ahead of
	// WSAStartup().
	std::call_once(once, []
	{
		WSADATA data;

		WSAStartup(MAKEWORD(2, 2), &data);
	});
}

// port is both input and output: 0 lets the system choose, and the number actually bound is
// written back. On failure it keeps its value.
handle tcp_bind(const char* ip, unsigned short& port, bool listen, int backlog)
{
	sockaddr_storage ss;
	int len;
	SOCKET s = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (INVALID_SOCKET == s)
		return none;

	// The parameter named listen hides the function, hence the global qualifier.
	if (0 != ::bind(s, reinterpret_cast<sockaddr*>(&ss), len) || (listen && 0 != ::listen(s, backlog)))
	{
		closesocket(s);
		return none;
	}

	port = local_port(from_socket(s));

	return from_socket(s);
}

handle tcp_accept(handle listener)
{
	fd_set readable;
	timeval tv = {deadline_seconds, 0};

	FD_ZERO(&readable);
	FD_SET(to_socket(listener), &readable);

	// Winsock ignores the first argument. A time-out gives 0 and an error gives SOCKET_ERROR, so
	// anything but 1 means there is no connection to accept.
	if (1 != select(0, &readable, nullptr, nullptr, &tv))
		return none;

	SOCKET s = ::accept(to_socket(listener), nullptr, nullptr);

	if (INVALID_SOCKET != s)
		set_deadline(s);

	return from_socket(s);
}

handle tcp_connect(const char* ip, unsigned short port)
{
	sockaddr_storage ss;
	int len;
	SOCKET s = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (INVALID_SOCKET != s && 0 != ::connect(s, reinterpret_cast<sockaddr*>(&ss), len))
	{
		closesocket(s);
		return none;
	}

	return from_socket(s);
}

// Returns without waiting for the handshake. The result of connect() is dropped because a
// non-blocking connect normally reports WSAEWOULDBLOCK. The socket stays non-blocking.
handle tcp_connect_started(const char* ip, unsigned short port)
{
	sockaddr_storage ss;
	int len;
	SOCKET s = open_socket(ip, port, SOCK_STREAM, ss, len);

	if (INVALID_SOCKET != s)
	{
		u_long on = 1;

		ioctlsocket(s, FIONBIO, &on);
		(void)::connect(s, reinterpret_cast<sockaddr*>(&ss), len);
	}

	return from_socket(s);
}

bool send_all(handle h, std::string_view data)
{
	while (!data.empty())
	{
		// send() takes an int length, so a piece is capped at 1 GiB, and it may accept less than
		// offered; the loop continues with the rest.
		int n = ::send(to_socket(h), data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 30)), 0);

		if (0 >= n)
			return false;

		data.remove_prefix(static_cast<size_t>(n));
	}

	return true;
}

std::string recv_until_close(handle h)
{
	std::string out;
	// One buffer per thread keeps 64 KiB off the stack and lets threads receive independently.
	static thread_local char buf[65536];
	int n;

	while (0 < (n = ::recv(to_socket(h), buf, sizeof(buf), 0)))
		out.append(buf, static_cast<size_t>(n));

	return out;
}

// Asks for no more than is still missing, so later bytes stay queued in the socket. For 70000
// bytes the first call requests 65536; had it been filled, the next would request 4464. A shorter
// result means the stream ended, failed or timed out.
std::string recv_exact(handle h, size_t size)
{
	std::string out;
	static thread_local char buf[65536];

	while (out.size() < size)
	{
		int n = ::recv(to_socket(h), buf, static_cast<int>(std::min(sizeof(buf), size - out.size())), 0);

		if (0 >= n)
			break;

		out.append(buf, static_cast<size_t>(n));
	}

	return out;
}

// Closes the sending direction only; replies can still be received.
void shutdown_send(handle h)
{
	::shutdown(to_socket(h), SD_SEND);
}

unsigned short local_port(std::intptr_t h)
{
	sockaddr_storage ss;
	int len = sizeof(ss);

	if (0 != getsockname(to_socket(h), reinterpret_cast<sockaddr*>(&ss), &len))
		return 0;

	if (AF_INET == ss.ss_family)
		return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);

	return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

handle udp_bind(const char* ip, unsigned short& port)
{
	sockaddr_storage ss;
	int len;
	SOCKET s = open_socket(ip, port, SOCK_DGRAM, ss, len);

	if (INVALID_SOCKET != s && 0 != ::bind(s, reinterpret_cast<sockaddr*>(&ss), len))
	{
		closesocket(s);
		return none;
	}

	if (INVALID_SOCKET != s)
		port = local_port(from_socket(s));

	return from_socket(s);
}

bool udp_send_to(handle h, const char* ip, unsigned short port, std::string_view data)
{
	sockaddr_storage ss;
	int len;

	if (!make_address(ip, port, ss, len))
		return false;

	return static_cast<int>(data.size()) == ::sendto(to_socket(h), data.data(), static_cast<int>(data.size()), 0,
			reinterpret_cast<sockaddr*>(&ss), len);
}

// An empty result is either an error, which leaves from_port alone, or an empty datagram, which
// sets it.
std::string udp_recv_from(handle h, unsigned short& from_port)
{
	static thread_local char buf[65536];
	sockaddr_storage ss;
	int len = sizeof(ss);
	int n = ::recvfrom(to_socket(h), buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&ss), &len);

	if (0 > n)
		return {};

	from_port = AF_INET == ss.ss_family ? ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port) :
			ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);

	return std::string(buf, static_cast<size_t>(n));
}

void close(handle h)
{
	if (none != h)
		closesocket(to_socket(h));
}

bool set_nonblocking(handle h)
{
	u_long on = 1;

	// FIONBIO with a non-zero value makes the socket non-blocking.
	return 0 == ioctlsocket(to_socket(h), FIONBIO, &on);
}

bool running_under_wine()
{
	// Wine's ntdll exports its version; Windows' does not.
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");

	return nullptr != ntdll && nullptr != reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"));
}

void close_with_reset(handle h)
{
	// SO_LINGER enabled with a time-out of zero makes closesocket() reset
	// the connection (an abortive close).
	LINGER off = {1, 0};

	// The option must be set before closesocket(), which acts on it.
	setsockopt(to_socket(h), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&off), sizeof(off));
	closesocket(to_socket(h));
}

bool sends_at_once(std::intptr_t h)
{
	// TCP_NODELAY reads back as a BOOL (or a single byte on some systems:
	// the value starts at zero so that either size reads right).
	BOOL on = FALSE;
	int len = sizeof(on);

	return 0 == getsockopt(to_socket(h), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &len) && FALSE != on;
}

// A socket is queried here like any kernel handle; a failed query also gives false.
bool inherited_by_children(handle h)
{
	DWORD flags = 0;

	return 0 != GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags) && 0 != (flags & HANDLE_FLAG_INHERIT);
}

std::vector<error_code> accept_transient_errors()
{
	return {{WSAECONNRESET, "WSAECONNRESET"}};
}

std::vector<error_code> accept_lasting_errors()
{
	return {{WSAEMFILE, "WSAEMFILE"}, {WSAENOBUFS, "WSAENOBUFS"}, {WSAENETDOWN, "WSAENETDOWN"},
			{WSAENOTSOCK, "WSAENOTSOCK"}};
}

// The code is kept per thread, so it must be read back on the thread that set it.
void set_last_error(int code)
{
	WSASetLastError(code);
}

}
