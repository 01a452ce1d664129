// Sockets and framed messages: TCP connections with a time limit and an
// optional source address, listening on a list of local addresses, accepting
// with the first-byte test that routes TLS handshakes to the TLS layer, the
// allowed-peer check, the framed message that carries every request and
// answer, line reading and connected UDP sockets.
//
// Every operation that fails leaves its reason in the calling thread's socket
// error text (orv_net_error_text()); each failure overwrites it.
#ifndef ORVCOMMS_H
#define ORVCOMMS_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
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
// Slots for the handles of one listening set; orv_tcp_listen() fills at most
// 64 of them, as many as one accept wait watches.
constexpr int ORV_LISTEN_MAX = 256;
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

// One connection or listening set. Owned by its user; not copyable (a copy of
// the listening set for another thread is made with orv_net_copy_listening()).
struct orv_connection
{
	orv_connection();
	~orv_connection();	// orv_net_close(); listening handles stay open
	orv_connection(const orv_connection&) = delete;
	orv_connection& operator=(const orv_connection&) = delete;

	// The connected socket; for a listening set, the accepted connection.
	orv_socket_handle handle = ORV_SOCKET_NONE;
	// While a connection is accepted: the value the handle slot had before.
	orv_socket_handle saved_handle = ORV_SOCKET_NONE;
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
	// When non-zero, the orv_clock_seconds() reading after which no read or
	// write of this unencrypted connection waits any more: the bound of a
	// whole exchange, where time_limit bounds each step.
	double deadline = 0;
	// ORV_BUFFER_STATIC or ORV_BUFFER_DYNAMIC: where data points.
	int buffer_kind = ORV_BUFFER_STATIC;
	// 1 while an accepted connection is open.
	unsigned char accepted = 0;
	int listening_count = 0;
	orv_socket_handle listening_handles[ORV_LISTEN_MAX];
	char static_area[ORV_STATIC_AREA_SIZE];
	// Address of the connected or accepted peer, and its numeric text.
	orv_net_address peer_address;
	char peer_text[256] = {};

	// Internal state of this library.
	std::unique_ptr<char, orv_free_deleter> dynamic_buffer;
	size_t dynamic_capacity = 0;
	// Line reading: unread bytes are static_area[line_start, line_end).
	size_t line_start = 0;
	size_t line_end = 0;
	bool line_eof = false;
};

// Makes copy a copy of the listening set: the listening handles (shared, not
// duplicated) and the time limit; the copy has its own buffers and no
// connection.
void orv_net_copy_listening(orv_connection& copy, const orv_connection& listening);

// ------------------------------------------------------------- operations

// Resolves host, connects within time_limit seconds (0: no limit) from the
// optional source address, then for kinds 2 and 4 runs the TLS client
// handshake with tls_arg1 and tls_arg2.
int orv_net_connect(orv_connection& s, const char* source_ip, const char* host, unsigned short port,
		int time_limit, int kind, const char* tls_arg1, const char* tls_arg2);

// Opens listening handles on every address of the comma-separated list (null
// or empty: the wildcard addresses) and port; at most 64 of them, as many as
// one accept wait watches.
int orv_tcp_listen(orv_connection& s, const char* listen_ip, unsigned short port);

// Closes the listening handles of a listening set (shared by its copies).
void orv_net_close_listening(orv_connection& s);

// Waits for and accepts one connection on a listening set, fills the peer
// fields, sets the connection's time limit to time_limit seconds and applies
// the first-byte test with the accept set (ORV_CONNECTION_* bits).
//
// With allowed_hosts, the peer is checked against that list (as
// orv_net_peer_allowed() without allow-when-empty: an empty list allows
// nobody) as soon as its address is known, before any byte is read from it
// or written to it; a refused peer has its connection closed and the
// rejection is the error text.
//
// Only the first 64 listening handles are watched (orv_tcp_listen() opens no
// more). Several copies of one listening set may wait at the same time: the
// one that loses the race for a connection goes back to waiting. The wait
// ends, failing, once the program's running flag (orv_is_running()) is
// cleared, so that a stopping program's threads do not hang here.
int orv_net_accept(orv_connection& s, unsigned accept_set, int time_limit, const char* allowed_hosts = nullptr);

// Ends the accepted connection and restores the listening state.
void orv_net_unaccept(orv_connection& s);

// Ends any accepted connection, frees the dynamic buffer and closes the handle.
void orv_net_close(orv_connection& s);

// Sends all of data; with ORV_NET_SEND_HEADER framed. A non-zero time_limit
// becomes the connection's time limit first.
int orv_net_send(orv_connection& s, const char* data, size_t length, int flags, int time_limit);

// Reads one message (framed or plain text) into s.data. Returns the bytes
// taken from the connection (header included) or FAIL.
long long orv_net_recv(orv_connection& s, int flags, int time_limit);

// The next line of the connection without its line end, or null at the end
// of the connection (or on a failure, with the error text set). Valid until
// the next call on the connection.
const char* orv_net_recv_line(orv_connection& s);

// SUCCEED when the peer address is one of the addresses of the
// comma-separated host list. With allow_when_empty, an absent or empty list
// allows everybody; otherwise it rejects everybody.
int orv_net_peer_allowed(const orv_connection& s, const char* allowed_hosts, bool allow_when_empty);

// Sets the connection's time limit and the system's receive and send
// time-outs; failures to set them are logged as warnings.
void orv_net_set_timeout(orv_connection& s, int seconds);

// Sets the connection's deadline (see orv_connection::deadline); 0 removes
// it. Connecting clears it.
void orv_net_set_deadline(orv_connection& s, double deadline);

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
