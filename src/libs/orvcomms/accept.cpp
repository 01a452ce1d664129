// Accepting one connection on a listening set, with the first-byte test that
// sends TLS handshakes to the TLS layer.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"
#include "orvsys.h"

#include <algorithm>
#include <string>

namespace
{

// The first byte of a TLS handshake record.
constexpr unsigned char tls_handshake_byte = 0x16;
// How often a wait for a connection looks at the program's running flag.
constexpr unsigned wait_slice_ms = 500;

// Takes a connection waiting on the listening handle (non-blocking). FAIL
// with the error text set on a failure; NOTSUPPORTED when nothing waits.
int take_connection(orv_socket_handle listening, orv_socket_handle& h, orv_net_address& peer)
{
	if (ORV_SOCKET_NONE != (h = comms_os::accept(listening, peer)))
		return SUCCEED;

	int error_code = comms_os::last_error();
	comms_os::error_kind kind = comms_os::classify(error_code);

	if (comms_os::error_kind::would_block == kind || comms_os::error_kind::interrupted == kind)
		return NOTSUPPORTED;

	net_error_set("accept() failed: %s", comms_os::error_text(error_code));

	return FAIL;
}

// Waits for a connection and takes it. Another copy of the listening set
// may take a connection first: the wait then goes on.
orv_socket_handle wait_and_accept(orv_connection& s)
{
	const int watched = std::min(s.listening_count, NET_LISTEN_WATCHED);
	orv_socket_handle h = ORV_SOCKET_NONE;

	// Under load a connection is usually waiting already: it is taken
	// without a wait (and without waking the other copies for it).
	for (int i = 0; i < watched; i++)
	{
		int rc = take_connection(s.listening_handles[i], h, s.peer_address);

		if (NOTSUPPORTED != rc)
			return h;
	}

	for (;;)
	{
		if (!orv_is_running())
		{
			net_error_set("no connection accepted: the program is stopping");
			return ORV_SOCKET_NONE;
		}

		int ready = 0;
		int rc = comms_os::wait_readable(s.listening_handles, watched, wait_slice_ms, ready);

		if (TIMEOUT_ERROR == rc)
			continue;

		if (SUCCEED != rc)
		{
			net_error_set("select() failed: %s", comms_os::error_text(comms_os::last_error()));
			return ORV_SOCKET_NONE;
		}

		if (NOTSUPPORTED != take_connection(s.listening_handles[ready], h, s.peer_address))
			return h;
	}
}

int accept_connection(orv_connection& s, unsigned accept_set, int time_limit, const char* allowed_hosts)
{
	orv_socket_handle h = wait_and_accept(s);

	if (ORV_SOCKET_NONE == h)
		return FAIL;

	s.saved_handle = s.handle;
	s.handle = h;
	s.accepted = 1;
	s.line_start = 0;
	s.line_end = 0;
	s.line_eof = false;

	int resolver_error;

	// The accept gave the peer's address; only where it did not is the
	// connection asked.
	if (0 == s.peer_address.length && SUCCEED != comms_os::peer_name(h, s.peer_address))
	{
		net_error_set("connection rejected, getpeername() failed: %s",
				comms_os::error_text(comms_os::last_error()));
		return FAIL;
	}

	if (SUCCEED != comms_os::numeric_host(s.peer_address, s.peer_text, sizeof(s.peer_text), resolver_error))
	{
		net_error_set("connection rejected, getnameinfo() failed: %s",
				comms_os::resolver_error_text(resolver_error));
		return FAIL;
	}

	// A peer that is not allowed has nothing read from it or written to it:
	// not even the first byte, which could start a TLS handshake.
	if (nullptr != allowed_hosts && SUCCEED != orv_net_peer_allowed(s, allowed_hosts, false))
		return FAIL;

	orv_net_set_timeout(s, time_limit);

	char first = 0;
	long long n;
	int error_code = 0;

	while (0 > (n = comms_os::recv(h, &first, 1, true)) &&
			comms_os::error_kind::interrupted == comms_os::classify(error_code = comms_os::last_error()))
		;

	if (0 > n)
	{
		net_error_set("from %s: reading first byte from connection failed: %s", s.peer_text,
				comms_os::error_text(error_code));
		return FAIL;
	}

	if (1 == n && tls_handshake_byte == static_cast<unsigned char>(first))
	{
		if (0 == (accept_set & (ORV_CONNECTION_PSK | ORV_CONNECTION_CERT)))
		{
			net_error_set("from %s: TLS connections are not allowed", s.peer_text);
			return FAIL;
		}

		auto tls_accept = net_tls_handshakes().accept;
		std::string error = nullptr == tls_accept ? NET_TLS_UNAVAILABLE : "";

		if (nullptr == tls_accept || SUCCEED != tls_accept(s, accept_set, error))
		{
			net_error_set("from %s: %s", s.peer_text, error.c_str());
			return FAIL;
		}

		return SUCCEED;
	}

	if (0 == (accept_set & ORV_CONNECTION_UNENCRYPTED))
	{
		net_error_set("from %s: unencrypted connections are not allowed", s.peer_text);
		return FAIL;
	}

	s.connection_kind = ORV_CONNECTION_UNENCRYPTED;

	return SUCCEED;
}

}

int orv_net_accept(orv_connection& s, unsigned accept_set, int time_limit, const char* allowed_hosts)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	orv_net_unaccept(s);
	s.connection_kind = 0;
	s.peer_text[0] = '\0';

	int ret = accept_connection(s, accept_set, time_limit, allowed_hosts);

	// Whatever failed after the connection was taken ends it.
	if (SUCCEED != ret)
		orv_net_unaccept(s);

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}
