// Winsock 2.2 under the socket layer (Windows build).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "comms_os.h"

#include "orvcommon.h"
#include "orvlog.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

namespace comms_os
{

namespace
{

// Puts Winsock behind the same portable interface, converting handles, UTF-8 text, time units and
// results on the way in and out. startup() has to succeed before the other socket calls can work.
// Connected and accepted sockets are handed back in blocking mode, while non-blocking mode serves
// listeners and, during the attempt, connect(). Socket failures stay in the thread's Winsock error
// code for last_error(), so that code is saved and put back around clean-up calls that could
// overwrite it.
SOCKET to_socket(orv_socket_handle h)
{
	return static_cast<SOCKET>(h);
}

// INVALID_SOCKET is an unsigned value, so it is mapped by name instead of relying on what a cast
// would make of it.
orv_socket_handle from_socket(SOCKET s)
{
	return INVALID_SOCKET == s ? ORV_SOCKET_NONE : static_cast<orv_socket_handle>(s);
}

int family_of(int af)
{
	switch (af)
	{
		case AF_INET:
			return family_inet;
		case AF_INET6:
			return family_inet6;
		default:
			return family_other;
	}
}

int to_af(int family)
{
	switch (family)
	{
		case family_inet:
			return AF_INET;
		case family_inet6:
			return AF_INET6;
		default:
			return AF_UNSPEC;
	}
}

// FIONBIO asks the opposite question: 1 switches non-blocking mode on, 0 switches it off.
int set_blocking(SOCKET s, bool blocking)
{
	u_long mode = blocking ? 0 : 1;

	// FIONBIO: a nonzero value makes the socket non-blocking; 0 or SOCKET_ERROR (error from WSAGetLastError).
	return 0 == ioctlsocket(s, FIONBIO, &mode) ? SUCCEED : FAIL;
}

// Winsock wants these options as a DWORD of milliseconds, not as a timeval: 30 seconds become
// 30000. 0 means no limit.
int set_timeout(orv_socket_handle h, int option, int seconds)
{
	DWORD ms = static_cast<DWORD>(seconds) * 1000;

	return 0 == setsockopt(to_socket(h), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof(ms)) ?
			SUCCEED : FAIL;
}

// Windows 7 SP1 and later create non-inheritable sockets directly; older
// systems need inheritance switched off after creation.
bool no_inherit_flag_supported()
{
	// Worked out on the first call and kept; the language makes this initialisation safe with
	// several threads.
	static const bool supported = []
	{
		OSVERSIONINFOEXW vi = {};
		DWORDLONG mask = 0;

		vi.dwOSVersionInfoSize = sizeof(vi);
		vi.dwMajorVersion = 6;
		vi.dwMinorVersion = 1;
		vi.wServicePackMajor = 1;
		// The parts are compared in order of weight, and a lower one matters only when the higher
		// ones are equal: 6.2 without a service pack passes, 6.1 without one does not.
		VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
		VER_SET_CONDITION(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
		VER_SET_CONDITION(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);

		return FALSE != VerifyVersionInfoW(&vi, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
	}();

	return supported;
}

// A list from GetAddrInfoW() has to be freed by its wide counterpart, not by freeaddrinfo().
struct addrinfo_deleter
{
	void operator()(ADDRINFOW* ai) const { FreeAddrInfoW(ai); }
};

// Null, empty and unconvertible text all give an empty string, so a caller that must tell null
// apart has to test the original pointer.
std::wstring to_wide(const char* text)
{
	if (nullptr == text)
		return {};

	// The length -1 makes the count include the terminating zero: "abc" gives 4, and the resize
	// below cuts the string back to 3.
	int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);

	if (0 >= n)
		return {};

	std::wstring w(static_cast<size_t>(n), L'\0');

	MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), n);
	w.resize(static_cast<size_t>(n) - 1);

	return w;
}

}

int startup()
{
	// Stays FAIL unless the one start succeeds. call_once() holds back other threads until the
	// lambda has finished, so none of them reads a half-made result.
	static int result = FAIL;
	static std::once_flag once;

	std::call_once(once, []
	{
		WSADATA data;
		// WSAStartup() returns its error code directly; WSAGetLastError() cannot be relied on
		// while the library is not started.
		int rc = WSAStartup(MAKEWORD(2, 2), &data);

		if (0 != rc)
			orv_log(LOG_LEVEL_WARNING, "WSAStartup() failed: %s", orv_system_error_text(static_cast<unsigned long>(rc)));
		else
			result = SUCCEED;
	});

	return result;
}

int last_error()
{
	return WSAGetLastError();
}

error_kind classify(int code)
{
	switch (code)
	{
		case WSAEINTR:
			return error_kind::interrupted;
		case WSAEWOULDBLOCK:
		case WSAEINPROGRESS:
			return error_kind::would_block;
		case WSAECONNREFUSED:
			return error_kind::refused;
		case WSAETIMEDOUT:
			return error_kind::timed_out;
		case WSAEAFNOSUPPORT:
			return error_kind::af_not_supported;
		case WSAEADDRINUSE:
			return error_kind::addr_in_use;
		// A send or receive on a connection that the peer reset, or that was
		// aborted by a time-out or another failure on the local side.
		case WSAECONNRESET:
		case WSAECONNABORTED:
			return error_kind::reset;
		default:
			return error_kind::other;
	}
}

const char* error_text(int code)
{
	return orv_system_error_text(static_cast<unsigned long>(code));
}

int resolve(const char* host, const char* service, int flags, int socktype, std::vector<address>& out,
		int& error_code)
{
	ADDRINFOW hints = {};
	ADDRINFOW* res = nullptr;
	// Named variables, because the pointers from c_str() must stay valid during the GetAddrInfoW()
	// call.
	std::wstring whost = to_wide(host), wservice = to_wide(service);

	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = type_stream == socktype ? SOCK_STREAM : type_dgram == socktype ? SOCK_DGRAM : 0;
	if (0 != (flags & resolve_numeric_host))
		hints.ai_flags |= AI_NUMERICHOST;
	if (0 != (flags & resolve_passive))
		hints.ai_flags |= AI_PASSIVE;

	// Null is tested on the original arguments, since a null host or service means something other
	// than an empty one.
	if (0 != (error_code = GetAddrInfoW(nullptr != host ? whost.c_str() : nullptr,
			nullptr != service ? wservice.c_str() : nullptr, 0 == flags && 0 == socktype ? nullptr : &hints,
			&res)))
	{
		return FAIL;
	}

	std::unique_ptr<ADDRINFOW, addrinfo_deleter> list(res);

	for (const ADDRINFOW* ai = res; nullptr != ai; ai = ai->ai_next)
	{
		// Entries too large for storage are passed over, so SUCCEED does not promise that anything
		// was added.
		if (ai->ai_addrlen > sizeof(orv_net_address::storage))
			continue;

		address a;

		std::memcpy(a.sys.storage, ai->ai_addr, ai->ai_addrlen);
		a.sys.length = static_cast<unsigned>(ai->ai_addrlen);
		a.socktype = SOCK_STREAM == ai->ai_socktype ? type_stream : SOCK_DGRAM == ai->ai_socktype ? type_dgram : 0;
		a.protocol = ai->ai_protocol;
		decode(a.sys, a);
		out.push_back(a);
	}

	return SUCCEED;
}

// Winsock's resolver errors are system error codes, so the system message table has their text.
// The per-thread buffer is overwritten by the thread's next call.
const char* resolver_error_text(int error_code)
{
	thread_local char buffer[512];
	wchar_t wide[512];
	// FormatMessageW's size is in wide characters and it gives 0 on failure; WideCharToMultiByte's
	// output size is in bytes, with -1 the NUL is written too, and a buffer too small gives 0.
	DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
			static_cast<DWORD>(error_code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide, 512, nullptr);

	if (0 == n || 0 == WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, sizeof(buffer), nullptr, nullptr))
	{
		orv_format_bounded(buffer, sizeof(buffer), "unknown error");
		return buffer;
	}

	// System messages end in a line break, which would split the line they are put into.
	orv_strip_right(buffer, "\r\n ");

	return buffer;
}

// Writes only family and bytes, so resolve() can pass an entry together with that entry's own sys.
void decode(const orv_net_address& sys, address& out)
{
	const auto* sa = reinterpret_cast<const struct sockaddr*>(sys.storage);

	out.family = family_of(sa->sa_family);
	std::memset(out.bytes, 0, sizeof(out.bytes));

	if (family_inet == out.family)
		std::memcpy(out.bytes, &reinterpret_cast<const struct sockaddr_in*>(sa)->sin_addr, 4);
	else if (family_inet6 == out.family)
		std::memcpy(out.bytes, &reinterpret_cast<const struct sockaddr_in6*>(sa)->sin6_addr, 16);
}

static_assert(sizeof(struct sockaddr_in) == inet_address_length && sizeof(struct sockaddr_in6) == inet6_address_length,
		"the portable lengths of whole IPv4 and IPv6 socket addresses");

int numeric_host(const orv_net_address& sys, char* buffer, size_t size, int& error_code)
{
	wchar_t wide[NI_MAXHOST];

	error_code = GetNameInfoW(reinterpret_cast<const struct sockaddr*>(sys.storage), static_cast<socklen_t>(sys.length),
			wide, NI_MAXHOST, nullptr, 0, NI_NUMERICHOST);

	if (0 != error_code)
		return FAIL;

	// The output size is in bytes and counts the NUL (input length -1); 0 with the last error on failure.
	if (0 == WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, static_cast<int>(size), nullptr, nullptr))
	{
		error_code = static_cast<int>(GetLastError());
		return FAIL;
	}

	return SUCCEED;
}

// Commands that the agent runs must not receive its connections: a child
// that held one would keep it open after the agent closed it. A socket is
// inheritable unless it is created with WSA_FLAG_NO_HANDLE_INHERIT (Windows 7
// SP1 and later; refused with WSAEINVAL by a Windows 7 SP1 without the
// update that brought it) or its inheritance is switched off afterwards. A
// command started with inheritance of every inheritable handle would
// otherwise get them all.
//
// SetHandleInformation() with HANDLE_FLAG_INHERIT in the mask and 0 in the
// flags clears the flag whether or not it was set, so it is called straight
// away (an accepted socket usually has it); only when it fails does
// GetHandleInformation() tell whether the handle was non-inheritable anyway,
// which is no failure.
void keep_from_children(SOCKET s)
{
	if (0 != SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0))
		return;

	const DWORD error = GetLastError();
	DWORD flags = 0;

	if (0 != GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags) && 0 == (flags & HANDLE_FLAG_INHERIT))
		return;

	int saved = WSAGetLastError();

	orv_log(LOG_LEVEL_WARNING, "SetHandleInformation() failed: %s", orv_system_error_text(error));
	WSASetLastError(saved);
}

orv_socket_handle open(const address& addr, bool listening)
{
	int type = type_dgram == addr.socktype ? SOCK_DGRAM : SOCK_STREAM;
	// Overlapped, as socket() creates them.
	DWORD flags = WSA_FLAG_OVERLAPPED;

	if (no_inherit_flag_supported())
		flags |= WSA_FLAG_NO_HANDLE_INHERIT;

	SOCKET s = WSASocketW(to_af(addr.family), type, addr.protocol, nullptr, 0, flags);

	if (INVALID_SOCKET == s && 0 != (flags & WSA_FLAG_NO_HANDLE_INHERIT) && WSAEINVAL == WSAGetLastError())
		s = WSASocketW(to_af(addr.family), type, addr.protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);

	if (INVALID_SOCKET == s)
		return ORV_SOCKET_NONE;

	if (listening && SUCCEED != set_blocking(s, false))
	{
		int saved = WSAGetLastError();

		closesocket(s);
		WSASetLastError(saved);
		return ORV_SOCKET_NONE;
	}

	keep_from_children(s);

	return from_socket(s);
}

void close(orv_socket_handle h)
{
	closesocket(to_socket(h));
}

int bind(orv_socket_handle h, const orv_net_address& sys)
{
	return 0 == ::bind(to_socket(h), reinterpret_cast<const struct sockaddr*>(sys.storage),
			static_cast<int>(sys.length)) ? SUCCEED : FAIL;
}

// SO_REUSEADDR would let another socket take an address already in use on Windows, so the option
// that forbids sharing is set instead.
int set_exclusive_address_use(orv_socket_handle h)
{
	BOOL on = TRUE;

	return 0 == setsockopt(to_socket(h), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
			sizeof(on)) ? SUCCEED : FAIL;
}

int listen(orv_socket_handle h)
{
	return 0 == ::listen(to_socket(h), SOMAXCONN) ? SUCCEED : FAIL;
}

// Not promised for the time-outs: every accepted socket gets its own.
bool accepted_socket_inherits_timeouts()
{
	return false;
}

int set_recv_timeout(orv_socket_handle h, int seconds)
{
	return set_timeout(h, SO_RCVTIMEO, seconds);
}

int set_send_timeout(orv_socket_handle h, int seconds)
{
	return set_timeout(h, SO_SNDTIMEO, seconds);
}

// A blocking receive or send whose SO_RCVTIMEO or SO_SNDTIMEO time-out
// passed fails with WSAETIMEDOUT.
int timed_out_error()
{
	return WSAETIMEDOUT;
}

// FIONBIO with a zero value puts a socket back into blocking mode; it is
// allowed because no socket here has events selected with WSAEventSelect or
// WSAAsyncSelect, which would refuse it.
int set_blocking(orv_socket_handle h)
{
	return set_blocking(to_socket(h), true);
}

// select() enforces the limit, which needs the socket in non-blocking mode first. Blocking mode is
// put back after success, because later reads and writes depend on it.
int connect(orv_socket_handle h, const orv_net_address& sys, int seconds, int& error_code)
{
	SOCKET s = to_socket(h);

	if (FAIL == set_blocking(s, false))
	{
		error_code = WSAGetLastError();
		return FAIL;
	}

	// WSAEWOULDBLOCK is the normal start of an attempt. A connect that succeeds at once takes the
	// same path, as select() then finds the socket writable.
	if (SOCKET_ERROR == ::connect(s, reinterpret_cast<const struct sockaddr*>(sys.storage),
			static_cast<int>(sys.length)) && WSAEWOULDBLOCK != WSAGetLastError())
	{
		error_code = WSAGetLastError();
		return FAIL;
	}

	// Winsock reports success in the write set and failure in the except set. Watching only the
	// first would turn a refused connection into a wait for the whole limit.
	fd_set writable, failed;
	struct timeval tv = {};

	FD_ZERO(&writable);
	FD_ZERO(&failed);
	FD_SET(s, &writable);
	FD_SET(s, &failed);
	tv.tv_sec = seconds;

	// For 0 seconds the pointer must be null, which waits without limit; a zeroed timeval would
	// return immediately. Winsock ignores the first argument.
	int rc = select(0, nullptr, &writable, &failed, 0 != seconds ? &tv : nullptr);

	if (SOCKET_ERROR == rc)
	{
		error_code = WSAGetLastError();
		return FAIL;
	}

	if (0 == rc)
		return TIMEOUT_ERROR;

	if (FD_ISSET(s, &failed))
	{
		int pending = 0;
		int len = sizeof(pending);

		if (SOCKET_ERROR == getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len))
			error_code = WSAGetLastError();
		else
			error_code = pending;

		return FAIL;
	}

	if (FAIL == set_blocking(s, true))
	{
		error_code = WSAGetLastError();
		return FAIL;
	}

	return SUCCEED;
}

// FD_SET leaves out, without a word, every socket past FD_SETSIZE: all the
// listening sockets must fit one set.
static_assert(ORV_LISTEN_MAX <= FD_SETSIZE, "every listening socket fits one select() set");

int wait_readable(const orv_socket_handle* handles, int count, unsigned timeout_ms, int& ready)
{
	fd_set readable;
	// Split into seconds and microseconds: 2500 ms gives 2 and 500 * 1000 = 500000.
	timeval limit = {static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000 * 1000)};
	int rc;

	FD_ZERO(&readable);
	for (int i = 0; i < count; i++)
		FD_SET(to_socket(handles[i]), &readable);

	// select() ignores its first parameter and gives the ready count, 0 at the time limit, or SOCKET_ERROR.
	if (SOCKET_ERROR == (rc = select(0, &readable, nullptr, nullptr, &limit)))
		return FAIL;

	if (0 == rc)
		return TIMEOUT_ERROR;

	// select() leaves only the ready sockets in the set. The lowest index wins, and the others are
	// still ready at the next call.
	for (int i = 0; i < count; i++)
	{
		if (FD_ISSET(to_socket(handles[i]), &readable))
		{
			ready = i;
			return SUCCEED;
		}
	}

	WSASetLastError(WSAEINVAL);
	return FAIL;
}

int wait_writable(orv_socket_handle h, unsigned timeout_ms)
{
	fd_set writable;
	timeval limit = {static_cast<long>(timeout_ms / 1000), static_cast<long>(timeout_ms % 1000 * 1000)};
	int rc;

	FD_ZERO(&writable);
	FD_SET(to_socket(h), &writable);

	// select() returns the number of ready sockets, 0 when the time limit
	// passed, or SOCKET_ERROR; a connection that failed shows as writable
	// and its send then fails with its error.
	if (SOCKET_ERROR == (rc = select(0, nullptr, &writable, nullptr, &limit)))
		return FAIL;

	return 0 == rc ? TIMEOUT_ERROR : SUCCEED;
}

orv_socket_handle accept(orv_socket_handle listener, orv_net_address& peer, bool& nonblocking)
{
	int len = sizeof(peer.storage);
	SOCKET s = ::accept(to_socket(listener), reinterpret_cast<struct sockaddr*>(peer.storage), &len);

	peer.length = INVALID_SOCKET == s || 0 > len ? 0 : static_cast<unsigned>(len);

	if (INVALID_SOCKET != s)
		keep_from_children(s);

	// The socket accept() returns has the same properties as the listening
	// socket, its non-blocking mode among them (the listeners are
	// non-blocking, see open()): it is kept so, which saves switching it
	// back for every connection, and its reads and writes wait for it.
	nonblocking = true;

	return from_socket(s);
}

bool accept_error_is_transient(int code)
{
	// accept() fails with WSAECONNRESET when an incoming connection was
	// indicated but the remote peer ended it before the call took it; the
	// listening socket is as good as before. Every other documented failure
	// (WSAENETDOWN, WSAENOBUFS, WSAEMFILE, ...) concerns the socket or the
	// system, not that one connection.
	return WSAECONNRESET == code;
}

int peer_name(orv_socket_handle h, orv_net_address& sys)
{
	int len = sizeof(sys.storage);

	if (SOCKET_ERROR == getpeername(to_socket(h), reinterpret_cast<struct sockaddr*>(sys.storage), &len))
		return FAIL;

	sys.length = static_cast<unsigned>(len);

	return SUCCEED;
}

// Winsock takes the length as an int, so a larger request is cut to INT_MAX; the returned count
// tells how much was really read.
long long recv(orv_socket_handle h, char* buffer, size_t size, bool peek)
{
	int n = size > INT_MAX ? INT_MAX : static_cast<int>(size);

	return ::recv(to_socket(h), buffer, n, peek ? MSG_PEEK : 0);
}

long long send(orv_socket_handle h, const char* data, size_t size)
{
	int n = size > INT_MAX ? INT_MAX : static_cast<int>(size);

	return ::send(to_socket(h), data, n, 0);
}

long long send_pair(orv_socket_handle h, const char* first, size_t first_size, const char* second,
		size_t second_size)
{
	const auto piece = [](const char* data, size_t size) {
		return WSABUF{size > INT_MAX ? static_cast<ULONG>(INT_MAX) : static_cast<ULONG>(size), const_cast<char*>(data)};
	};
	WSABUF pieces[2] = {piece(first, first_size), piece(second, second_size)};
	DWORD sent = 0;

	// Without an overlapped structure this behaves like a plain send. The return value is only a
	// status; the bytes of both pieces together are counted in sent.
	if (0 != WSASend(to_socket(h), pieces, 2, &sent, 0, nullptr, nullptr))
		return -1;

	return static_cast<long long>(sent);
}

// The handle stays allocated and still needs close().
void shutdown_both(orv_socket_handle h)
{
	::shutdown(to_socket(h), SD_BOTH);
}

int set_no_delay(orv_socket_handle h)
{
	// TCP_NODELAY takes a BOOL; a non-zero value turns off the coalescing of
	// small sends (Nagle's algorithm) on a stream socket.
	BOOL on = TRUE;

	return 0 == setsockopt(to_socket(h), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on)) ?
			SUCCEED : FAIL;
}

}
