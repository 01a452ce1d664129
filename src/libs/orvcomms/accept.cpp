// Accepting one connection on a listener: the allowed-peer check, the
// first-byte test that sends TLS handshakes to the TLS layer, and the check
// of a certificate peer.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"
#include "orvsys.h"

#include <atomic>
#include <mutex>
#include <string>

namespace
{

// The first byte of a TLS handshake record.
constexpr unsigned char tls_handshake_byte = 0x16;
// How often a wait for a connection looks at the program's running flag.
constexpr unsigned wait_slice_ms = 500;

std::atomic<net_accept_call> accept_call{comms_os::accept};

// Takes a connection waiting on the listening handle (non-blocking). FAIL
// with the error text set on a failure; NOTSUPPORTED when nothing waits.
int take_connection(orv_socket_handle listening, orv_socket_handle& h, orv_net_address& peer, bool& nonblocking)
{
	if (ORV_SOCKET_NONE != (h = accept_call.load()(listening, peer, nonblocking)))
		return SUCCEED;

	int error_code = comms_os::last_error();
	comms_os::error_kind kind = comms_os::classify(error_code);

	if (comms_os::error_kind::would_block == kind || comms_os::error_kind::interrupted == kind)
		return NOTSUPPORTED;

	// A peer that reset its connection before it was taken costs the
	// listener nothing: the wait goes on to the next connection at once.
	if (comms_os::accept_error_is_transient(error_code))
	{
		orv_log(LOG_LEVEL_DEBUG, "accept() failed: %s", comms_os::error_text(error_code));
		return NOTSUPPORTED;
	}

	net_error_set("accept() failed: %s", comms_os::error_text(error_code));

	return FAIL;
}

// Waits for a connection and takes it. Another thread accepting on the
// listener may take a connection first: the wait then goes on.
orv_socket_handle wait_and_accept(const orv_listener& listener, orv_net_address& peer, bool& nonblocking)
{
	const int watched = listener.count;
	orv_socket_handle h = ORV_SOCKET_NONE;

	// Under load a connection is usually waiting already: it is taken
	// without a wait (and without waking the other threads for it).
	for (int i = 0; i < watched; i++)
	{
		int rc = take_connection(listener.handles[i], h, peer, nonblocking);

		if (NOTSUPPORTED != rc)
			return h;
	}

	// One thread at a time waits; the rest wait for its turn, so that a
	// connection wakes one thread only. A thread stops waiting for its turn
	// at the latest one slice after the program stops.
	std::lock_guard<std::mutex> turn(listener.waiting);

	for (;;)
	{
		if (!orv_is_running())
		{
			net_error_set("no connection accepted: the program is stopping");
			return ORV_SOCKET_NONE;
		}

		int ready = 0;
		int rc = comms_os::wait_readable(listener.handles.data(), watched, wait_slice_ms, ready);

		if (TIMEOUT_ERROR == rc)
			continue;

		if (SUCCEED != rc)
		{
			net_error_set("select() failed: %s", comms_os::error_text(comms_os::last_error()));
			return ORV_SOCKET_NONE;
		}

		if (NOTSUPPORTED != take_connection(listener.handles[ready], h, peer, nonblocking))
			return h;
	}
}

// Whether the address is an IPv4 or IPv6 one of its family's full length,
// which a numeric conversion cannot fail on.
bool has_numeric_text(const orv_net_address& peer)
{
	comms_os::address decoded;

	comms_os::decode(peer, decoded);

	switch (decoded.family)
	{
		case comms_os::family_inet:
			return comms_os::inet_address_length <= peer.length;
		case comms_os::family_inet6:
			return comms_os::inet6_address_length <= peer.length;
		default:
			return false;
	}
}

// The first-byte test: a TLS handshake goes to the TLS layer, anything else
// (or a peer that closed at once) is an unencrypted connection.
//
// The TLS layer must find the handshake unread, so the byte is only looked
// at when TLS is allowed. Otherwise the test reads what the receive's first
// read would, into the same place, and hands it to that read: the same bytes
// with one system call less.
int first_byte_test(orv_connection& s, unsigned accept_set)
{
	const bool tls_allowed = 0 != (accept_set & (ORV_CONNECTION_PSK | ORV_CONNECTION_CERT));
	char peeked = 0;
	char* const into = tls_allowed ? &peeked : s.static_area;
	const size_t size = tls_allowed ? 1 : ORV_STATIC_AREA_SIZE;
	// Only a non-blocking connection measures its own wait.
	const double start = s.nonblocking ? orv_clock_elapsed_seconds() : 0;
	long long n;
	int error_code = 0;

	// A non-blocking connection waits for its first byte as long as a
	// blocking read's system time-out would.
	while (0 > (n = comms_os::recv(s.handle, into, size, tls_allowed)))
	{
		const comms_os::error_kind kind = comms_os::classify(error_code = comms_os::last_error());

		if (comms_os::error_kind::interrupted == kind)
			continue;

		if (!s.nonblocking || comms_os::error_kind::would_block != kind)
			break;

		if (const int rc = net_wait_ready(s, false, start); SUCCEED != rc)
		{
			error_code = TIMEOUT_ERROR == rc ? comms_os::timed_out_error() : comms_os::last_error();
			break;
		}
	}

	const char first = 0 < n ? into[0] : '\0';

	if (!tls_allowed && 0 <= n)
	{
		s.first_read = static_cast<size_t>(n);
		s.first_read_pending = true;
	}

	if (0 > n)
	{
		net_error_set("from %s: reading first byte from connection failed: %s", orv_net_peer_text(s),
				comms_os::error_text(error_code));
		return FAIL;
	}

	if (0 < n && tls_handshake_byte == static_cast<unsigned char>(first))
	{
		if (!tls_allowed)
		{
			net_error_set("from %s: TLS connections are not allowed", orv_net_peer_text(s));
			return FAIL;
		}

		// The TLS layer's socket calls block within the system's time-outs.
		if (s.nonblocking)
		{
			if (SUCCEED != comms_os::set_blocking(s.handle))
			{
				net_error_set("accept() failed: %s", comms_os::error_text(comms_os::last_error()));
				return FAIL;
			}

			s.nonblocking = false;
			orv_net_set_timeout(s, s.time_limit);
		}

		auto tls_accept = net_tls_handshakes().accept;
		std::string error = nullptr == tls_accept ? NET_TLS_UNAVAILABLE : "";

		if (nullptr == tls_accept || SUCCEED != tls_accept(s, accept_set, error))
		{
			net_error_set("from %s: %s", orv_net_peer_text(s), error.c_str());
			return FAIL;
		}

		return SUCCEED;
	}

	if (0 == (accept_set & ORV_CONNECTION_UNENCRYPTED))
	{
		net_error_set("from %s: unencrypted connections are not allowed", orv_net_peer_text(s));
		return FAIL;
	}

	s.connection_kind = ORV_CONNECTION_UNENCRYPTED;

	return SUCCEED;
}

int accept_connection(const orv_listener& listener, orv_connection& s, const orv_accept_rules& rules)
{
	bool nonblocking = false;
	orv_socket_handle h = wait_and_accept(listener, s.peer_address, nonblocking);

	if (ORV_SOCKET_NONE == h)
		return FAIL;

	// The peer's time starts once its connection is taken.
	if (rules.request_deadline && 0 != rules.time_limit)
		orv_net_set_deadline(s, orv_clock_elapsed_seconds() + rules.time_limit);

	s.handle = h;
	s.accepted = 1;
	s.nonblocking = nonblocking;

	int resolver_error;

	// The accept gave the peer's address; only where it did not is the
	// connection asked.
	if (0 == s.peer_address.length && SUCCEED != comms_os::peer_name(h, s.peer_address))
	{
		net_error_set("connection rejected, getpeername() failed: %s",
				comms_os::error_text(comms_os::last_error()));
		return FAIL;
	}

	// The peer's text is written when a message first needs it. An IPv4 or
	// IPv6 address that the system gave whole always has a numeric text;
	// any other address is written now, so that one without a text is
	// rejected as before.
	if (!has_numeric_text(s.peer_address) &&
			SUCCEED != comms_os::numeric_host(s.peer_address, s.peer_text, sizeof(s.peer_text), resolver_error))
	{
		net_error_set("connection rejected, getnameinfo() failed: %s",
				comms_os::resolver_error_text(resolver_error));
		return FAIL;
	}

	// A peer that is not allowed has nothing read from it or written to it:
	// not even the first byte, which could start a TLS handshake.
	if (nullptr != rules.allowed_hosts && SUCCEED != orv_net_peer_allowed(s, rules.allowed_hosts, false))
		return FAIL;

	// Time-outs that the connection has from the listening handles are not
	// set again; a non-blocking connection keeps the limit itself.
	if (rules.time_limit == listener.inherited_time_limit)
		s.time_limit = rules.time_limit;
	else
		orv_net_set_timeout(s, rules.time_limit);

	if (SUCCEED != first_byte_test(s, rules.accept_set))
		return FAIL;

	// A certificate peer must also be the one expected; the check's own
	// text says why it is not.
	if (ORV_CONNECTION_CERT == s.connection_kind && nullptr != rules.check_certificate)
	{
		std::string error;

		if (SUCCEED != rules.check_certificate(s, error))
		{
			net_error_set("%s", error.c_str());
			return FAIL;
		}
	}

	return SUCCEED;
}

}

const char* orv_net_peer_text(const orv_connection& s)
{
	int resolver_error;

	// An accepted peer's address becomes text on first use. Its conversion
	// was checked to be possible when the connection was taken.
	if ('\0' == s.peer_text[0] && 0 != s.peer_address.length &&
			SUCCEED != comms_os::numeric_host(s.peer_address, s.peer_text, sizeof(s.peer_text), resolver_error))
	{
		s.peer_text[0] = '\0';
	}

	return s.peer_text;
}

void net_set_accept_call(net_accept_call call)
{
	accept_call = nullptr != call ? call : comms_os::accept;
}

int orv_net_accept(const orv_listener& listener, orv_connection& s, const orv_accept_rules& rules)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	net_end_connection(s);
	s.connection_kind = 0;
	s.peer_text[0] = '\0';
	s.peer_address.length = 0;
	orv_net_set_deadline(s, 0);

	int ret = accept_connection(listener, s, rules);

	// Whatever failed after the connection was taken ends it.
	if (SUCCEED != ret)
		orv_net_unaccept(s);

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}
