// BSD sockets under the socket layer (native build).
#include "comms_os.h"

#include "orvcommon.h"
#include "orvlog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <memory>

namespace comms_os
{

namespace
{

// Carries out the portable socket interface with direct BSD socket calls and turns their results
// into SUCCEED, FAIL, TIMEOUT_ERROR or a byte count. Addresses leave resolve() already decoded,
// and their raw sockaddr bytes go on to bind() and connect(). Listening sockets are opened
// non-blocking and are meant to be waited on with wait_readable() before accept(); the others stay
// blocking and depend on the time-outs set on them. Nothing is remembered between calls except
// errno, so last_error() has to be read before another system call can change it.
int to_fd(orv_socket_handle h)
{
	return static_cast<int>(h);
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

// Whole seconds only, as tv_usec stays 0. A value of 0 seconds switches the limit off, so calls on
// the socket then wait as long as it takes.
int set_timeout(orv_socket_handle h, int option, int seconds)
{
	struct timeval tv = {};

	tv.tv_sec = seconds;

	return 0 == setsockopt(to_fd(h), SOL_SOCKET, option, &tv, sizeof(tv)) ? SUCCEED : FAIL;
}

// Lets a unique_ptr free the whole getaddrinfo() list when resolve() is left, also when
// push_back() throws.
struct addrinfo_deleter
{
	void operator()(struct addrinfo* ai) const { freeaddrinfo(ai); }
};

}

// BSD sockets need no library start; the function exists so that callers are the same on both
// systems.
int startup()
{
	return SUCCEED;
}

int last_error()
{
	return errno;
}

error_kind classify(int code)
{
	switch (code)
	{
		case EINTR:
			return error_kind::interrupted;
		case EAGAIN:
#if EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK:
#endif
		case EINPROGRESS:
			return error_kind::would_block;
		case ECONNREFUSED:
			return error_kind::refused;
		case ETIMEDOUT:
			return error_kind::timed_out;
		case EAFNOSUPPORT:
			return error_kind::af_not_supported;
		case EADDRINUSE:
			return error_kind::addr_in_use;
		case EPIPE:
		case ECONNRESET:
			return error_kind::reset;
		default:
			return error_kind::other;
	}
}

const char* error_text(int code)
{
	return orv_errno_text(code);
}

// Appends to out in the resolver's order and does not clear it first.
int resolve(const char* host, const char* service, int flags, int socktype, std::vector<address>& out,
		int& error_code)
{
	struct addrinfo hints = {};
	struct addrinfo* res = nullptr;

	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = type_stream == socktype ? SOCK_STREAM : type_dgram == socktype ? SOCK_DGRAM : 0;
	if (0 != (flags & resolve_numeric_host))
		hints.ai_flags |= AI_NUMERICHOST;
	if (0 != (flags & resolve_passive))
		hints.ai_flags |= AI_PASSIVE;

	// Without flags and socket type the hints are dropped altogether, which selects the resolver's
	// own defaults. A call with flags 0 and type_stream does pass them and gets stream entries
	// only.
	if (0 != (error_code = getaddrinfo(host, service, 0 == flags && 0 == socktype ? nullptr : &hints, &res)))
		return FAIL;

	std::unique_ptr<struct addrinfo, addrinfo_deleter> list(res);

	for (const struct addrinfo* ai = res; nullptr != ai; ai = ai->ai_next)
	{
		// The copy below would run past storage. Skipping an entry means that SUCCEED can come
		// with nothing added, so callers also test for an empty list.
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

const char* resolver_error_text(int error_code)
{
	return gai_strerror(error_code);
}

// An IPv4 address fills bytes[0] to bytes[3] and leaves the other twelve zero; a family other than
// IPv4 and IPv6 leaves all sixteen zero.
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
	error_code = getnameinfo(reinterpret_cast<const struct sockaddr*>(sys.storage), sys.length, buffer,
			static_cast<socklen_t>(size), nullptr, 0, NI_NUMERICHOST);

	return 0 == error_code ? SUCCEED : FAIL;
}

orv_socket_handle open(const address& addr, bool listening)
{
	// Close-on-exec for every socket: a command that the agent runs must not
	// hold its connections open.
	int type = (type_dgram == addr.socktype ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;

	if (listening)
		type |= SOCK_NONBLOCK;

	int fd = socket(to_af(addr.family), type, addr.protocol);

	if (-1 == fd)
		return ORV_SOCKET_NONE;

	// Listening IPv6 sockets serve IPv6 only, as they do on Windows, so that
	// the IPv4 and IPv6 wildcard addresses can be listened on together.
	if (listening && family_inet6 == addr.family)
	{
		int on = 1;

		(void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
	}

	return fd;
}

void close(orv_socket_handle h)
{
	::close(to_fd(h));
}

int bind(orv_socket_handle h, const orv_net_address& sys)
{
	return 0 == ::bind(to_fd(h), reinterpret_cast<const struct sockaddr*>(sys.storage), sys.length) ? SUCCEED :
			FAIL;
}

int set_exclusive_address_use(orv_socket_handle h)
{
	// A second listener on the same address is refused here without any
	// option; address reuse only lets a restarted program bind past
	// connections of its previous run that are still closing.
	int on = 1;

	return 0 == setsockopt(to_fd(h), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) ? SUCCEED : FAIL;
}

int listen(orv_socket_handle h)
{
	return 0 == ::listen(to_fd(h), SOMAXCONN) ? SUCCEED : FAIL;
}

// The system copies a listening socket's options, the time-outs among them,
// into every socket it accepts.
bool accepted_socket_inherits_timeouts()
{
	return true;
}

int set_recv_timeout(orv_socket_handle h, int seconds)
{
	return set_timeout(h, SO_RCVTIMEO, seconds);
}

int set_send_timeout(orv_socket_handle h, int seconds)
{
	return set_timeout(h, SO_SNDTIMEO, seconds);
}

// A blocking call whose SO_RCVTIMEO or SO_SNDTIMEO passed fails with EAGAIN.
int timed_out_error()
{
	return EAGAIN;
}

int set_blocking(orv_socket_handle h)
{
	int flags = fcntl(to_fd(h), F_GETFL);

	return -1 != flags && 0 == fcntl(to_fd(h), F_SETFL, flags & ~O_NONBLOCK) ? SUCCEED : FAIL;
}

// A blocking connect: this system ends it when the socket's send time-out
// passes (with EINPROGRESS), so one system call does what switching to
// non-blocking mode, waiting and switching back did in five.
int connect(orv_socket_handle h, const orv_net_address& sys, int seconds, int& error_code)
{
	int fd = to_fd(h);

	if (0 == ::connect(fd, reinterpret_cast<const struct sockaddr*>(sys.storage), sys.length))
		return SUCCEED;

	if (EINPROGRESS == errno)
		return TIMEOUT_ERROR;

	if (EINTR != errno && EALREADY != errno)
	{
		error_code = errno;
		return FAIL;
	}

	// A signal ended the wait, not the attempt: wait for the attempt's end.
	struct pollfd pfd = {fd, POLLOUT, 0};
	double deadline = orv_clock_elapsed_seconds() + seconds;
	int rc;

	for (;;)
	{
		int wait_ms = -1;

		if (0 != seconds)
		{
			double left = deadline - orv_clock_elapsed_seconds();

			wait_ms = 0 < left ? static_cast<int>(left * 1000) + 1 : 0;
		}

		if (-1 != (rc = poll(&pfd, 1, wait_ms)) || EINTR != errno)
			break;
	}

	if (-1 == rc)
	{
		error_code = errno;
		return FAIL;
	}

	if (0 == rc)
		return TIMEOUT_ERROR;

	int pending = 0;
	socklen_t len = sizeof(pending);

	if (0 != getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len))
	{
		error_code = errno;
		return FAIL;
	}

	if (0 != pending)
	{
		error_code = pending;
		return FAIL;
	}

	return SUCCEED;
}

int wait_readable(const orv_socket_handle* handles, int count, unsigned timeout_ms, int& ready)
{
	struct pollfd pfds[64];

	// pfds has 64 places. errno is set by hand because callers ask last_error() after FAIL.
	if (0 >= count || 64 < count)
	{
		errno = EINVAL;
		return FAIL;
	}

	for (int i = 0; i < count; i++)
		pfds[i] = {to_fd(handles[i]), POLLIN, 0};

	int rc;

	while (-1 == (rc = poll(pfds, static_cast<nfds_t>(count), static_cast<int>(timeout_ms))) && EINTR == errno)
		;

	if (-1 == rc)
		return FAIL;

	if (0 == rc)
		return TIMEOUT_ERROR;

	for (int i = 0; i < count; i++)
	{
		// Any event counts, not just POLLIN: poll() also reports POLLERR and POLLHUP unasked, and
		// the next call on the handle brings out the reason. With several handles ready the lowest
		// index wins.
		if (0 != pfds[i].revents)
		{
			ready = i;
			return SUCCEED;
		}
	}

	errno = EIO;
	return FAIL;
}

int wait_writable(orv_socket_handle h, unsigned timeout_ms)
{
	struct pollfd pfd = {to_fd(h), POLLOUT, 0};
	int rc;

	while (-1 == (rc = poll(&pfd, 1, static_cast<int>(timeout_ms))) && EINTR == errno)
		;

	if (-1 == rc)
		return FAIL;

	return 0 == rc ? TIMEOUT_ERROR : SUCCEED;
}

orv_socket_handle accept(orv_socket_handle listener, orv_net_address& peer, bool& nonblocking)
{
	nonblocking = false;

	socklen_t len = sizeof(peer.storage);
	// The accepted socket does not inherit the listener's non-blocking mode,
	// nor its close-on-exec flag: accept4() sets that one.
	int fd = ::accept4(to_fd(listener), reinterpret_cast<struct sockaddr*>(peer.storage), &len, SOCK_CLOEXEC);

	peer.length = -1 == fd || len > sizeof(peer.storage) ? 0 : len;

	return -1 == fd ? ORV_SOCKET_NONE : fd;
}

bool accept_error_is_transient(int code)
{
	switch (code)
	{
		// The connection was aborted while it waited to be accepted.
		case ECONNABORTED:
		// The system passes network errors already pending on the new
		// connection on as errors of accept(), and asks callers to treat
		// these, for TCP, like a connection that was not there yet.
		case ENETDOWN:
		case EPROTO:
		case ENOPROTOOPT:
		case EHOSTDOWN:
#ifdef ENONET
		case ENONET:
#endif
		case EHOSTUNREACH:
		case EOPNOTSUPP:
		case ENETUNREACH:
			return true;
		default:
			return false;
	}
}

int peer_name(orv_socket_handle h, orv_net_address& sys)
{
	socklen_t len = sizeof(sys.storage);

	if (0 != getpeername(to_fd(h), reinterpret_cast<struct sockaddr*>(sys.storage), &len))
		return FAIL;

	sys.length = len;

	return SUCCEED;
}

long long recv(orv_socket_handle h, char* buffer, size_t size, bool peek)
{
	return ::recv(to_fd(h), buffer, size, peek ? MSG_PEEK : 0);
}

// Without MSG_NOSIGNAL, writing to a closed peer raises SIGPIPE, which ends the process by
// default; with it the call returns -1.
long long send(orv_socket_handle h, const char* data, size_t size)
{
	return ::send(to_fd(h), data, size, MSG_NOSIGNAL);
}

// The count runs across both pieces: with a 13-byte header and a 100-byte body, 20 means the
// header and 7 body bytes went out. The casts are needed because iovec has no const pointer;
// sendmsg() only reads.
long long send_pair(orv_socket_handle h, const char* first, size_t first_size, const char* second,
		size_t second_size)
{
	struct iovec pieces[2] = {{const_cast<char*>(first), first_size}, {const_cast<char*>(second), second_size}};
	struct msghdr message = {};

	message.msg_iov = pieces;
	message.msg_iovlen = 2;

	return ::sendmsg(to_fd(h), &message, MSG_NOSIGNAL);
}

// Ends both directions but keeps the descriptor, which still has to go to close().
void shutdown_both(orv_socket_handle h)
{
	::shutdown(to_fd(h), SHUT_RDWR);
}

int set_no_delay(orv_socket_handle h)
{
	int on = 1;

	return 0 == setsockopt(to_fd(h), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) ? SUCCEED : FAIL;
}

}
