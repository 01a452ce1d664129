// Sockets and framed messages: TCP connections with a time limit and an
// optional source address, listening on a list of local addresses, accepting
// with the allowed-peer check and the first-byte test that routes TLS
// handshakes to the TLS layer, the framed message that carries every request
// and answer, line reading and connected UDP sockets.
//
// Every operation that fails leaves its reason in the calling thread's socket
// error text (orv_net_error_text()); each failure overwrites it.
#ifndef ORVCOMMS_H
#define ORVCOMMS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "orvcommon.h"

// An operating-system socket (Windows SOCKET, native file descriptor).
using orv_socket_handle = std::intptr_t;
constexpr orv_socket_handle ORV_SOCKET_NONE = -1;

// Connection kinds; the same numbers are the bits of an accept set.
constexpr int ORV_CONNECTION_UNENCRYPTED = 1, ORV_CONNECTION_PSK = 2, ORV_CONNECTION_CERT = 4;

// Framed message: "ORVD", version byte 0x01, body length as 8 bytes
// little-endian, then the body.
constexpr char ORV_FRAME_MAGIC[] = "ORVD";
constexpr unsigned char ORV_FRAME_VERSION = 0x01;
constexpr size_t ORV_FRAME_HEADER_SIZE = 13;
// The largest framed body accepted, and the bound that plain text (a message
// without header) must stay below.
constexpr uint64_t ORV_MAX_FRAMED_BODY = 134217728;
constexpr uint64_t ORV_MAX_PLAIN_TEXT = 16777216;

// Receive area inside every connection record: smaller messages stay there.
constexpr size_t ORV_STATIC_AREA_SIZE = 2048;
// The most listening handles one listener holds: as many as one accept wait
// watches, since a handle past them would never be served.
constexpr int ORV_LISTEN_MAX = 64;
// Size of the socket error text buffer (at most 511 characters).
constexpr size_t ORV_NET_ERROR_SIZE = 512;
// The largest datagram orv_dgram_recv() takes.
constexpr size_t ORV_DGRAM_MAX = 65507;

// orv_net_send() flag: put the framing header before the data.
constexpr int ORV_NET_SEND_HEADER = 1;
// orv_net_recv() flag: plain text is read until the peer closes.
constexpr int ORV_NET_RECV_UNTIL_CLOSE = 1;

// Where a connection's data lives.
constexpr int ORV_BUFFER_STATIC = 0, ORV_BUFFER_DYNAMIC = 1;

// Socket address as the system stores it (opaque outside this library).
struct orv_net_address
{
	alignas(8) unsigned char storage[128] = {};
	unsigned length = 0;
};

struct orv_connection;

// ------------------------------------------------------------- TLS seam
// The TLS layer attaches one of these to a connection after a successful
// handshake; while it is attached every read and write of the connection goes
// through it. Destroying it releases the session without a close notify.
class orv_tls_context
{
public:
	virtual ~orv_tls_context() = default;
	// Decrypted read: bytes read (0 when the peer closed) or FAIL with the
	// reason in error. Keeps the per-thread timed-out mark like a plain read.
	virtual long long recv(orv_connection& s, char* buffer, size_t size, std::string& error) = 0;
	// Encrypted write of at most 16384 bytes: bytes taken or FAIL.
	virtual long long send(orv_connection& s, const char* data, size_t size, std::string& error) = 0;
	// Close notify within the connection's time limit.
	virtual void shutdown(orv_connection& s) = 0;
};

// Handshakes of the TLS layer, installed once at start-up before any thread
// runs. On success they attach the context and record the kind.
struct orv_tls_handshakes
{
	// Client side: kind 2 or 4 and its two arguments (either may be null).
	int (*connect)(orv_connection& s, int kind, const char* arg1, const char* arg2, std::string& error);
	// Server side, after the first byte 0x16 was seen: the accept set.
	int (*accept)(orv_connection& s, unsigned accept_set, std::string& error);
};

// Installs (or, with null members, removes) the TLS handshakes. Without them a
// TLS connect or accept fails with "TLS support is not available".
void orv_net_install_tls(const orv_tls_handshakes& handshakes);

// ------------------------------------------------------------- the record

struct orv_free_deleter
{
	void operator()(char* p) const { std::free(p); }
};

// One connection: connected, or accepted from a listener. Owned by its user
// and used by one thread at a time; not copyable.
struct orv_connection
{
	orv_connection();
	~orv_connection();	// orv_net_close()
	orv_connection(const orv_connection&) = delete;
	orv_connection& operator=(const orv_connection&) = delete;

	// The connected or accepted socket.
	orv_socket_handle handle = ORV_SOCKET_NONE;
	// Body length of the last received message (without header).
	size_t received_length = 0;
	// The last received message, NUL-terminated: the static area or the
	// dynamic buffer.
	char* data;
	// TLS session while TLS is in use.
	std::unique_ptr<orv_tls_context> tls_context;
	// Kind actually established: ORV_CONNECTION_*.
	int connection_kind = 0;
	// Seconds; 0 means none.
	int time_limit = 0;
	// When non-zero, the orv_clock_elapsed_seconds() reading after which no
	// read or write of this unencrypted connection waits any more: the bound
	// of a whole exchange, where time_limit bounds each step.
	double deadline = 0;
	// ORV_BUFFER_STATIC or ORV_BUFFER_DYNAMIC: where data points.
	int buffer_kind = ORV_BUFFER_STATIC;
	// 1 while the handle is a connection taken by orv_net_accept().
	unsigned char accepted = 0;
	// The socket is in non-blocking mode: an accepted connection that has
	// its listening socket's mode from the system. Its reads and writes wait
	// for the socket within time_limit themselves, and the system's
	// time-outs, which bound blocking calls only, are not set on it.
	bool nonblocking = false;
	char static_area[ORV_STATIC_AREA_SIZE];
	// Address of the connected or accepted peer, and its text: the host
	// that was connected to, or an accepted peer's numeric address. Read the
	// text through orv_net_peer_text(): for an accepted peer it is written
	// only when first asked for, since most requests never show it.
	orv_net_address peer_address;
	mutable char peer_text[256] = {};

	// Internal state of this library.
	std::unique_ptr<char, orv_free_deleter> dynamic_buffer;
	size_t dynamic_capacity = 0;
	// Line reading: unread bytes are static_area[line_start, line_end).
	size_t line_start = 0;
	size_t line_end = 0;
	bool line_eof = false;
	// What the accept's first read of an unencrypted connection brought:
	// static_area[0, first_read) (0: the peer had closed), handed to the
	// connection's first read; and bytes a smaller first read left over.
	size_t first_read = 0;
	bool first_read_pending = false;
	std::string left_over;
};

// The listening handles opened by orv_tcp_listen(). Accepting only reads
// them, so any number of threads may accept on one listener at the same
// time, each into its own connection. The destructor closes the handles.
struct orv_listener
{
	orv_listener();
	~orv_listener();	// orv_net_close_listening()
	orv_listener(const orv_listener&) = delete;
	orv_listener& operator=(const orv_listener&) = delete;

	int count = 0;
	std::array<orv_socket_handle, ORV_LISTEN_MAX> handles;
	// The time limit, in seconds, whose time-outs every accepted connection
	// already has from the listening handles; -1 when none.
	int inherited_time_limit = -1;
	// Held by the one accepting thread that waits on the handles. Every
	// waiter on a handle would wake for each connection, and all but one
	// would find nothing to take; the others queue here instead, and a turn
	// wakes only one of them.
	mutable std::mutex waiting;
};

// What orv_net_accept() lets through.
struct orv_accept_rules
{
	// ORV_CONNECTION_* bits.
	unsigned accept_set = ORV_CONNECTION_UNENCRYPTED;
	// Seconds: the accepted connection's time limit.
	int time_limit = 0;
	// Null lets every peer in. Otherwise the comma-separated allowed hosts,
	// checked as orv_net_peer_allowed() without allow-when-empty (an empty
	// list allows nobody).
	const char* allowed_hosts = nullptr;
	// Run on an established certificate connection: FAIL refuses the peer,
	// and its error becomes the socket error text as it is.
	int (*check_certificate)(const orv_connection& s, std::string& error) = nullptr;
	// When set, the accepted connection's deadline (orv_connection::deadline)
	// is the accept's time plus time_limit: the peer's first byte, a TLS
	// handshake and the request after them must all arrive within it, however
	// the peer spaces its bytes. Otherwise, or with a time_limit of 0, the
	// connection has no deadline.
	bool request_deadline = false;
};

// ------------------------------------------------------------- operations

// Resolves host, connects within time_limit seconds (0: no limit) from the
// optional source address, then for kinds 2 and 4 runs the TLS client
// handshake with tls_arg1 and tls_arg2.
int orv_net_connect(orv_connection& s, const char* source_ip, const char* host, unsigned short port,
		int time_limit, int kind, const char* tls_arg1, const char* tls_arg2);

// Opens listening handles on every address of the comma-separated list (null
// or empty: the wildcard addresses) and port, at most ORV_LISTEN_MAX in all;
// an address given twice takes one handle.
int orv_tcp_listen(orv_listener& listener, const char* listen_ip, unsigned short port);

// Gives the listening handles the receive and send time-outs of seconds,
// where the system hands them on to the connections they accept: a
// connection accepted with that time limit then needs no system call to set
// them. Elsewhere, or when they cannot be set, nothing changes.
void orv_net_listen_set_timeout(orv_listener& listener, int seconds);

// Closes the listener's handles. No thread may be accepting on it.
void orv_net_close_listening(orv_listener& listener);

// Waits for one connection on the listener and accepts it into s (which
// first ends whatever connection it held), fills the peer fields, and lets
// it through the rules, in this order:
//  - the peer against rules.allowed_hosts, as soon as its address is known,
//    before any byte is read from it or written to it; a refused peer's
//    rejection is the error text;
//  - the connection's time limit becomes rules.time_limit;
//  - the first-byte test with rules.accept_set: a TLS handshake goes to the
//    TLS layer, anything else is an unencrypted connection;
//  - on a certificate connection, rules.check_certificate.
// Every failure after the connection was taken ends it; orv_net_peer_text() shows
// whether one was taken (empty when not).
//
// Threads that wait on one listener at the same time each get their own
// connections: the one that loses the race for a connection goes back to
// waiting. The wait ends, failing, once the program's running flag
// (orv_is_running()) is cleared, so that a stopping program's threads do not
// hang here.
int orv_net_accept(const orv_listener& listener, orv_connection& s, const orv_accept_rules& rules);

// Ends the connection taken by orv_net_accept(); its buffers stay for the
// next one.
void orv_net_unaccept(orv_connection& s);

// Ends any accepted connection, frees the dynamic buffer and closes the handle.
void orv_net_close(orv_connection& s);

// Sends all of data; with ORV_NET_SEND_HEADER framed. A non-zero time_limit
// becomes the connection's time limit first.
int orv_net_send(orv_connection& s, const char* data, size_t length, int flags, int time_limit);

// Reads one message (framed or plain text) into s.data. Returns the bytes
// taken from the connection (header included) or FAIL.
long long orv_net_recv(orv_connection& s, int flags, int time_limit);

// orv_net_recv() for a peer whose messages are small: with a non-zero
// size_limit (from ORV_STATIC_AREA_SIZE up to the framing's limits), a framed body longer than
// size_limit is refused from its header, none of it read, and plain text is
// read only while it stays shorter than size_limit, then refused. The
// warnings are the framing's own with size_limit as the bound. 0 keeps the
// framing's limits.
long long orv_net_recv_limited(orv_connection& s, int flags, int time_limit, uint64_t size_limit);

// The next line of the connection without its line end, or null at the end
// of the connection (or on a failure, with the error text set). Valid until
// the next call on the connection.
const char* orv_net_recv_line(orv_connection& s);

// The peer's text (see orv_connection::peer_text); empty when no peer is
// known. Valid until the connection's next connect or accept.
const char* orv_net_peer_text(const orv_connection& s);

// SUCCEED when the peer address is one of the addresses of the
// comma-separated host list. With allow_when_empty, an absent or empty list
// allows everybody; otherwise it rejects everybody.
int orv_net_peer_allowed(const orv_connection& s, const char* allowed_hosts, bool allow_when_empty);

// Sets the connection's time limit and, unless the connection is
// non-blocking, the system's receive and send time-outs; failures to set
// them are logged as warnings.
void orv_net_set_timeout(orv_connection& s, int seconds);

// Sets the connection's deadline (see orv_connection::deadline); 0 removes
// it. Connecting clears it.
void orv_net_set_deadline(orv_connection& s, double deadline);

// The transport under a TLS session (the TLS layer's socket calls): one
// system call on the connection's socket, after waiting no longer than what
// is left of the connection's deadline (orv_connection::deadline) for data to
// read, or for time to write. Bytes transferred (0: the peer closed, when
// reading), or one of these.
//  - interrupted, or the deadline or the socket's time-out passed (then the
//    calling thread's timed-out mark is set): try again unless it is set;
constexpr long long ORV_NET_RAW_AGAIN = -1;
//  - the peer reset the connection, or it is closed for writing;
constexpr long long ORV_NET_RAW_RESET = -2;
//  - any other failure.
constexpr long long ORV_NET_RAW_FAILED = -3;
long long orv_net_raw_read(orv_connection& s, void* buffer, size_t size);
long long orv_net_raw_write(orv_connection& s, const void* data, size_t size);

// Sends each raw write at once instead of holding it back while earlier data
// waits for its acknowledgement (the TLS layer writes each flight in one
// call). Where the system refuses, writes are only slower.
void orv_net_send_at_once(orv_connection& s);

// One read of at most size bytes into buffer: bytes read, 0 when the peer
// closed, or FAIL. Unlike orv_net_recv() nothing is interpreted or kept.
long long orv_net_read(orv_connection& s, char* buffer, size_t size);

// The calling thread's socket error text.
const char* orv_net_error_text();

// Connected UDP socket.
int orv_dgram_connect(orv_connection& s, const char* source_ip, const char* host, unsigned short port,
		int time_limit);
int orv_dgram_send(orv_connection& s, const char* data, size_t length, int time_limit);
// Receives one datagram into s.data (NUL-terminated), its size in
// s.received_length.
int orv_dgram_recv(orv_connection& s, int time_limit);
void orv_dgram_close(orv_connection& s);

// One element of a server list ("host", "host:port", "[ipv6]", "[ipv6]:port"
// or a bare IPv6 address) split into host (without brackets) and port;
// default_port is used when the element names none. FAIL when the element is
// not a valid address: an unclosed or non-IPv6 bracket, text after the
// closing bracket other than ":port", a port that is not a decimal number
// from 0 to 65535, or an empty host. host and port are written only on
// success.
int parse_active_server_address(const char* element, unsigned short default_port, std::string& host,
		unsigned short& port);

#endif
