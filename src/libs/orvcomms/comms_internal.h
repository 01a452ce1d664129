// Shared pieces of the socket layer's own files.
#ifndef ORVCOMMS_INTERNAL_H
#define ORVCOMMS_INTERNAL_H

#include "comms_os.h"
#include "orvcomms.h"

#include "orvcommon.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the calling thread's socket error text.
void net_error_set(const char* fmt, ...) ORV_PRINTF(1, 2);

// Low-level read and write of one system call (or TLS record) with the
// per-thread timed-out mark: bytes transferred, 0 when the peer closed (read),
// or FAIL with the error text set.
long long net_read(orv_connection& s, char* buffer, size_t size);
long long net_write(orv_connection& s, const char* data, size_t size);

// SUCCEED when the connection has no deadline, or when before it the
// connection has data to read (reading) or still has time (writing);
// otherwise FAIL with the calling thread's timed-out mark set.
int orv_net_deadline_wait(const orv_connection& s, bool reading);

// The dynamic buffer of a connection: makes room for at least capacity bytes,
// keeping the first keep bytes.
char* net_buffer_reserve(orv_connection& s, size_t capacity);
// Frees the dynamic buffer; data points at an empty static area.
void net_buffer_release(orv_connection& s);

// Bytes already read from the connection: what the accept's first read
// brought, then whatever a smaller read left of it. Returns the count
// handed over, or -1 when nothing is waiting.
long long net_take_read_ahead(orv_connection& s, char* buffer, size_t size);

// For a non-blocking connection (orv_connection::nonblocking) whose read
// (or, with writing, write) found nothing to do: waits until the socket is
// ready, for what is left of the connection's time limit since start, as a
// blocking call's system time-out would. SUCCEED: ready, try again;
// TIMEOUT_ERROR: the limit passed; FAIL: the wait failed, its code for
// comms_os::last_error().
int net_wait_ready(const orv_connection& s, bool writing, double start);

// Ends whatever connection s holds, accepted or connected; the buffers stay.
void net_end_connection(orv_connection& s);

// The installed TLS handshakes (members null when none).
orv_tls_handshakes net_tls_handshakes();
constexpr const char* NET_TLS_UNAVAILABLE = "TLS support is not available";

// The receive state machine of orv_net_recv() over any reader (the
// connection's own reads, or a scripted one in tests); size_limit as
// orv_net_recv_limited().
using net_reader = long long (*)(orv_connection& s, char* buffer, size_t size, void* context);
long long net_receive(orv_connection& s, int flags, net_reader read, void* context, uint64_t size_limit = 0);

// The host-name lookup of the allowed-peer check: SUCCEED with the name's
// addresses, or FAIL when it does not resolve.
using net_name_resolver = int (*)(const char* name, std::vector<comms_os::address>& out);
// One lookup of a name serves every thread's checks for this long.
constexpr double NET_NAME_REFRESH_SECONDS = 5;
// Replaces the lookup and its refresh interval (a null resolver restores the
// system's and NET_NAME_REFRESH_SECONDS) and forgets every name looked up.
void net_set_name_resolver(net_name_resolver resolver, double refresh_seconds);

// The accept() of a waiting connection (comms_os::accept() unless replaced):
// tests put a fake in. Null restores the system's.
using net_accept_call = orv_socket_handle (*)(orv_socket_handle listening, orv_net_address& peer, bool& nonblocking);
void net_set_accept_call(net_accept_call call);

// The address comparison of the allowed-peer check: equal addresses of one
// family, or an IPv4 address and the IPv4-compatible or IPv4-mapped IPv6 form
// of it (either way round). Families and bytes as comms_os::address.
bool net_address_matches(int family_a, const unsigned char* bytes_a, int family_b, const unsigned char* bytes_b);

#endif
