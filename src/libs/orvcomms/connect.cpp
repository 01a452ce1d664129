// Connecting TCP and UDP sockets with a time limit and an optional source
// address, and the TLS client handshake on top.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"

#include <string>
#include <vector>

namespace
{

// Opens outgoing TCP and UDP connections in a fixed order: clear the record, resolve, open, bind
// to the source, set time-outs, connect, fill in the peer fields. orv_net_connect() checks its
// arguments before these steps and runs the TLS handshake after them; orv_dgram_connect() is the
// steps alone. They share the handle in the connection record, and a failed bind, connect or
// handshake closes it and leaves an error text.
bool is_valid_kind(int kind)
{
	return ORV_CONNECTION_UNENCRYPTED == kind || ORV_CONNECTION_PSK == kind || ORV_CONNECTION_CERT == kind;
}

// Starts from a clean record, as if it had been zeroed.
void reset(orv_connection& s)
{
	// Runs before the fields are cleared, so it still sees the record as its last use left it.
	orv_net_close(s);
	s.time_limit = 0;
	s.deadline = 0;
	s.connection_kind = 0;
	s.received_length = 0;
	s.peer_address = {};
	s.peer_text[0] = '\0';
}

// The handle is forgotten at once, since the system may give its number to a new socket that a
// second close would then hit.
void close_handle(orv_connection& s)
{
	comms_os::close(s.handle);
	s.handle = ORV_SOCKET_NONE;
}

// Binds to the source address, if one is given.
int bind_source(orv_connection& s, const char* source_ip, int socktype)
{
	if (nullptr == source_ip || '\0' == *source_ip)
		return SUCCEED;

	std::vector<comms_os::address> addrs;
	int error_code;

	// Numeric addresses only: a host name is refused as invalid instead of being looked up.
	if (SUCCEED != comms_os::resolve(source_ip, nullptr, comms_os::resolve_numeric_host, socktype, addrs,
			error_code) || addrs.empty())
	{
		net_error_set("invalid source IP address [%s]", source_ip);
		return FAIL;
	}

	// The socket already has the destination's family, so an IPv6 source for an IPv4 destination
	// fails here.
	if (SUCCEED != comms_os::bind(s.handle, addrs[0].sys))
	{
		net_error_set("bind() failed: %s", comms_os::error_text(comms_os::last_error()));
		return FAIL;
	}

	return SUCCEED;
}

const char* connect_failure_text(int error_code)
{
	switch (comms_os::classify(error_code))
	{
		case comms_os::error_kind::refused:
			return "Connection refused.";
		case comms_os::error_kind::timed_out:
			return "A connection timeout occurred.";
		default:
			return comms_os::error_text(error_code);
	}
}

int connect_socket(orv_connection& s, int socktype, const char* source_ip, const char* host, unsigned short port,
		int time_limit)
{
	reset(s);
	comms_os::startup();

	std::vector<comms_os::address> addrs;
	std::string service = std::to_string(port);
	int error_code;

	if (SUCCEED != comms_os::resolve(host, service.c_str(), 0, socktype, addrs, error_code) || addrs.empty())
	{
		net_error_set("cannot resolve [%s]", host);
		return FAIL;
	}

	// Only the first address is tried.
	const comms_os::address& addr = addrs[0];

	if (ORV_SOCKET_NONE == (s.handle = comms_os::open(addr, false)))
	{
		net_error_set("cannot create socket [[%s]:%hu]: %s", host, port,
				comms_os::error_text(comms_os::last_error()));
		return FAIL;
	}

	if (SUCCEED != bind_source(s, source_ip, socktype))
	{
		close_handle(s);
		return FAIL;
	}

	// Has to come before the connect, which expects the send time-out to be set already.
	if (0 != time_limit)
		orv_net_set_timeout(s, time_limit);

	int rc = comms_os::connect(s.handle, addr.sys, time_limit, error_code);

	if (SUCCEED != rc)
	{
		// error_code describes the connect only after FAIL, so TIMEOUT_ERROR is tested first.
		net_error_set("cannot connect to [[%s]:%hu]: %s", host, port,
				TIMEOUT_ERROR == rc ? "A connection timeout occurred." : connect_failure_text(error_code));
		close_handle(s);
		return FAIL;
	}

	// Unencrypted even when TLS is to follow, as no handshake has run yet.
	s.connection_kind = ORV_CONNECTION_UNENCRYPTED;
	s.peer_address = addr.sys;
	orv_copy_bounded(s.peer_text, sizeof(s.peer_text), host);

	return SUCCEED;
}

}

int orv_net_connect(orv_connection& s, const char* source_ip, const char* host, unsigned short port,
		int time_limit, int kind, const char* tls_arg1, const char* tls_arg2)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	int ret = FAIL;

	if (!is_valid_kind(kind))
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		net_error_set("%s", "");
	}
	else if (ORV_CONNECTION_PSK == kind && (nullptr == tls_arg1 || '\0' == *tls_arg1))
		net_error_set("cannot connect with PSK: PSK not available");
	else if (SUCCEED == connect_socket(s, comms_os::type_stream, source_ip, host, port, time_limit))
	{
		ret = SUCCEED;

		if (ORV_CONNECTION_UNENCRYPTED != kind)
		{
			auto tls_connect = net_tls_handshakes().connect;
			// Prepares the text for the case without a handshake function; otherwise the handshake
			// is given error to fill in.
			std::string error = nullptr == tls_connect ? NET_TLS_UNAVAILABLE : "";

			if (nullptr == tls_connect || SUCCEED != tls_connect(s, kind, tls_arg1, tls_arg2, error))
			{
				net_error_set("TCP successful, cannot establish TLS to [[%s]:%hu]: %s", host, port,
						error.c_str());
				// The TLS state goes before the socket it runs over.
				s.tls_context.reset();
				close_handle(s);
				ret = FAIL;
			}
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}

// Connecting a UDP socket only fixes the peer's address and sends nothing, so success does not
// show that anyone is listening.
int orv_dgram_connect(orv_connection& s, const char* source_ip, const char* host, unsigned short port,
		int time_limit)
{
	return connect_socket(s, comms_os::type_dgram, source_ip, host, port, time_limit);
}
