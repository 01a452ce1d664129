// A peer for the socket layer's tests written straight on the system's
// sockets, independently of the library under test: blocking calls, every
// wait bounded by a generous deadline so that a fault fails a test instead of
// hanging it.
#ifndef ORVCOMMS_TEST_RAW_PEER_H
#define ORVCOMMS_TEST_RAW_PEER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace raw_peer
{

using handle = std::intptr_t;
constexpr handle none = -1;
// Every blocking wait of the peer ends after this many seconds.
constexpr int deadline_seconds = 20;

// Starts the system's socket library (once).
void startup();

// TCP socket on a numeric address: bound to port (0: an ephemeral one, the
// chosen port is written back); listening with the backlog unless listen is
// false.
handle tcp_bind(const char* ip, unsigned short& port, bool listen, int backlog = 16);
// Waits (with the deadline) and accepts one connection.
handle tcp_accept(handle listener);
// Blocking connect; none on failure.
handle tcp_connect(const char* ip, unsigned short port);
// Starts a connect without waiting for it.
handle tcp_connect_started(const char* ip, unsigned short port);

bool send_all(handle h, std::string_view data);
// Everything until the peer closes (or the deadline).
std::string recv_until_close(handle h);
// Exactly n bytes unless the peer closes first (or the deadline).
std::string recv_exact(handle h, size_t n);
// Shuts the sending direction down (the other side reads end of data).
void shutdown_send(handle h);

// Port of a bound socket (works for the library's handles as well).
unsigned short local_port(std::intptr_t h);

// UDP.
handle udp_bind(const char* ip, unsigned short& port);
bool udp_send_to(handle h, const char* ip, unsigned short port, std::string_view data);
// One datagram and the sender's port (empty text on the deadline).
std::string udp_recv_from(handle h, unsigned short& from_port);

void close(handle h);
// Closes abortively: the other side's next read fails with a reset.
void close_with_reset(handle h);

// Whether the socket (the library's handles as well) sends small writes at
// once instead of coalescing them.
bool sends_at_once(std::intptr_t h);

// Puts a socket (the peer's or the library's) into non-blocking mode.
bool set_nonblocking(handle h);

// True for a Windows build running under Wine.
bool running_under_wine();

// A system error code of a socket call and its name.
struct error_code
{
	int code;
	const char* name;
};

// Failures of accept() that the system documents as concerning only the
// connection being taken (its peer reset it, or a network error came with
// it), and failures of the listening socket or of the system.
std::vector<error_code> accept_transient_errors();
std::vector<error_code> accept_lasting_errors();

// Makes code the calling thread's last socket error, as a failing call
// leaves it.
void set_last_error(int code);

// Whether a process that the program starts would get the socket: an
// inheritable handle on Windows, a descriptor without close-on-exec natively.
bool inherited_by_children(handle h);

}

#endif
