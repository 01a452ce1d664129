// The thin system interface under the socket layer: one implementation over
// Winsock 2.2 (comms_os_win32.cpp) and one over BSD sockets
// (comms_os_posix.cpp). Everything above it is portable. Functions that fail
// return FAIL (or ORV_SOCKET_NONE / a negative count) and leave the system's
// error code for last_error().
#ifndef ORVCOMMS_OS_H
#define ORVCOMMS_OS_H

#include "orvcomms.h"

#include <cstddef>
#include <vector>

namespace comms_os
{

// Error codes the portable layer tells apart.
enum class error_kind
{
	other,
	interrupted,
	would_block,
	refused,
	timed_out,
	af_not_supported,
	addr_in_use,
	// The peer reset or aborted the connection, or it is closed for writing.
	reset,
};

constexpr int family_other = 0, family_inet = 4, family_inet6 = 6;
constexpr int type_stream = 1, type_dgram = 2;
// The lengths of whole IPv4 and IPv6 socket addresses, the same on every
// system.
constexpr unsigned inet_address_length = 16, inet6_address_length = 28;

// One resolved address with its family, socket type and protocol, the raw
// address bytes (IPv4 in the first 4) and the system's socket address.
struct address
{
	int family = family_other;
	int socktype = 0;
	int protocol = 0;
	unsigned char bytes[16] = {};
	orv_net_address sys;
};

// Resolver flags.
constexpr int resolve_numeric_host = 1, resolve_passive = 2;

// Starts the socket library once per process (Windows); later calls return
// the remembered result. A failure is logged as a warning.
int startup();

int last_error();
error_kind classify(int code);
// The system's text for an error code of last_error(), in a per-thread buffer.
const char* error_text(int code);

// getaddrinfo(): host may be null (wildcard with resolve_passive), service may
// be null, socktype 0 means any. On failure returns FAIL with the resolver's
// error number in error_code.
int resolve(const char* host, const char* service, int flags, int socktype, std::vector<address>& out,
		int& error_code);
// The resolver's text for its error number.
const char* resolver_error_text(int error_code);
// Decodes a system socket address (family and bytes).
void decode(const orv_net_address& sys, address& out);
// getnameinfo() with a numeric host; FAIL with the code in error_code.
int numeric_host(const orv_net_address& sys, char* buffer, size_t size, int& error_code);

// A socket of that family, type and protocol. For listening sockets: an
// overlapped, non-inheritable, non-blocking socket (several threads wait on
// it, and the one that loses the race for a connection must not block in
// accept()).
orv_socket_handle open(const address& addr, bool listening);
void close(orv_socket_handle h);
int bind(orv_socket_handle h, const orv_net_address& sys);
// The listening socket options that keep one address to one listener.
int set_exclusive_address_use(orv_socket_handle h);
int listen(orv_socket_handle h);

int set_recv_timeout(orv_socket_handle h, int seconds);
int set_send_timeout(orv_socket_handle h, int seconds);
// The error code of a blocking read or write that the system's time-out
// ended.
int timed_out_error();
// Puts a socket into blocking mode.
int set_blocking(orv_socket_handle h);
// Whether a connection accepted on a listening socket starts with that
// socket's receive and send time-outs.
bool accepted_socket_inherits_timeouts();

// Connect with a wait of at most seconds (0: no limit) on a socket whose send
// time-out is already set to seconds; the socket is in blocking mode after.
// SUCCEED when connected; TIMEOUT_ERROR when nothing happened within the
// limit; FAIL with the pending or failing error code.
int connect(orv_socket_handle h, const orv_net_address& sys, int seconds, int& error_code);

// Waits at most timeout_ms until one of the handles is readable; its index
// goes to ready. TIMEOUT_ERROR when none became readable, FAIL on a failure.
int wait_readable(const orv_socket_handle* handles, int count, unsigned timeout_ms, int& ready);
// Waits at most timeout_ms until the socket can take more data. SUCCEED,
// TIMEOUT_ERROR, or FAIL on a failure.
int wait_writable(orv_socket_handle h, unsigned timeout_ms);
// The accepted connection with the peer's address (its length 0 when the
// system gave none); ORV_SOCKET_NONE on a failure (would_block when no
// connection is waiting any more). nonblocking tells the connection's mode:
// where the system hands the listening socket's non-blocking mode on to it,
// it is left so, and its reads and writes wait for it themselves.
orv_socket_handle accept(orv_socket_handle listener, orv_net_address& peer, bool& nonblocking);
// Whether a failed accept() concerned only the connection it was taking (the
// peer reset it first, or a network error of that connection's came with
// it): the listener goes on to the next connection rather than treating the
// listening socket as failing.
bool accept_error_is_transient(int code);
int peer_name(orv_socket_handle h, orv_net_address& sys);

// Bytes read (0 when the peer closed) or -1.
long long recv(orv_socket_handle h, char* buffer, size_t size, bool peek);
// Bytes sent or -1. Never raises a signal for a closed peer.
long long send(orv_socket_handle h, const char* data, size_t size);
// The same for two pieces one after the other (a frame's header and body) in
// one call: bytes sent of both together, or -1.
long long send_pair(orv_socket_handle h, const char* first, size_t first_size, const char* second,
		size_t second_size);
void shutdown_both(orv_socket_handle h);
// Turns off the coalescing of small writes (Nagle's algorithm) on a stream
// socket; FAIL when the system refuses.
int set_no_delay(orv_socket_handle h);

}

#endif
