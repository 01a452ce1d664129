// Opening and closing the listening handles of a listener.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The numeric text of a resolved address for messages.
std::string address_text(const comms_os::address& addr, const char* element)
{
	char text[256];
	int error_code;

	// The text is only used in messages, so a failed conversion falls back to the list element, or
	// to "-" for the wildcard.
	if (SUCCEED == comms_os::numeric_host(addr.sys, text, sizeof(text), error_code))
		return text;

	return nullptr != element ? element : "-";
}

// Opens one listening handle. SUCCEED: opened and counted; NOTSUPPORTED: the
// address is skipped; FAIL: the whole operation fails.
int listen_on(orv_listener& listener, const comms_os::address& addr, const char* element, const std::string& port)
{
	std::string ip = address_text(addr, element);

	// Checked before a socket is opened, so this exit has nothing to close.
	if (ORV_LISTEN_MAX <= listener.count)
	{
		net_error_set("not enough space for socket [[%s]:%s]", ip.c_str(), port.c_str());
		return FAIL;
	}

	orv_socket_handle h = comms_os::open(addr, true);

	if (ORV_SOCKET_NONE == h)
	{
		int error_code = comms_os::last_error();

		net_error_set("WSASocket() for [[%s]:%s] failed: %s", ip.c_str(), port.c_str(),
				comms_os::error_text(error_code));

		// A system without IPv6, for example, can refuse that family while the IPv4 addresses are
		// still served.
		return comms_os::error_kind::af_not_supported == comms_os::classify(error_code) ? NOTSUPPORTED : FAIL;
	}

	// A failure here leaves its text but does not end the attempt; bind() still follows.
	if (SUCCEED != comms_os::set_exclusive_address_use(h))
	{
		net_error_set("setsockopt() with %s for [[%s]:%s] failed: %s", "SO_EXCLUSIVEADDRUSE", ip.c_str(),
				port.c_str(), comms_os::error_text(comms_os::last_error()));
	}

	if (SUCCEED != comms_os::bind(h, addr.sys))
	{
		// The code is read before close(), which could replace the last error.
		int error_code = comms_os::last_error();

		comms_os::close(h);

		// Another handle of this listener (or another program) has the address.
		if (comms_os::error_kind::addr_in_use == comms_os::classify(error_code))
			return NOTSUPPORTED;

		net_error_set("bind() for [[%s]:%s] failed: %s", ip.c_str(), port.c_str(), comms_os::error_text(error_code));
		return FAIL;
	}

	if (SUCCEED != comms_os::listen(h))
	{
		net_error_set("listen() for [[%s]:%s] failed: %s", ip.c_str(), port.c_str(),
				comms_os::error_text(comms_os::last_error()));
		comms_os::close(h);
		return FAIL;
	}

	// From here the listener owns the handle; the failure paths above close it themselves.
	listener.handles[listener.count++] = h;

	return SUCCEED;
}

// Opens a handle for each distinct address of the list. On FAIL, handles already opened stay in
// the listener, and orv_tcp_listen() closes them.
int listen_all(orv_listener& listener, const char* listen_ip, unsigned short port)
{
	std::string port_text = std::to_string(port);
	std::vector<std::string> elements;
	bool wildcard = nullptr == listen_ip || '\0' == *listen_ip;

	if (!wildcard)
	{
		std::string_view rest(listen_ip);

		for (;;)
		{
			// For "a,b" the comma is at 1: "a" is stored, two characters are dropped and "b"
			// remains. The next search finds no comma, so substr() takes the whole rest and the
			// loop ends.
			size_t comma = rest.find(',');

			elements.emplace_back(rest.substr(0, comma));
			if (std::string_view::npos == comma)
				break;
			rest.remove_prefix(comma + 1);
		}
	}
	else
		elements.emplace_back();

	std::vector<comms_os::address> addrs;
	// Kept across all elements, so a repetition is found even when it comes from another part of
	// the list.
	std::vector<orv_net_address> seen;
	int opened = listener.count;

	for (const std::string& element : elements)
	{
		// The wildcard case has one empty element, so the loop runs once with a null host, which
		// the passive flag resolves to the wildcard addresses.
		const char* host = wildcard ? nullptr : element.c_str();
		int error_code;

		addrs.clear();
		if (SUCCEED != comms_os::resolve(host, port_text.c_str(),
				comms_os::resolve_numeric_host | comms_os::resolve_passive, comms_os::type_stream, addrs,
				error_code))
		{
			net_error_set("cannot resolve address [[%s]:%s]: [%d] %s", nullptr != host ? host : "-",
					port_text.c_str(), error_code, comms_os::resolver_error_text(error_code));
			return FAIL;
		}

		for (const comms_os::address& addr : addrs)
		{
			if (comms_os::family_inet != addr.family && comms_os::family_inet6 != addr.family)
				continue;

			// An address given twice is served once, and its repetition
			// takes no handle from the limit.
			if (std::any_of(seen.begin(), seen.end(), [&addr](const orv_net_address& other) {
					return other.length == addr.sys.length &&
							0 == std::memcmp(other.storage, addr.sys.storage, other.length);
				}))
			{
				continue;
			}

			// Recorded before the attempt, so an address that gets skipped is not tried again
			// either.
			seen.push_back(addr.sys);

			// NOTSUPPORTED passes here, and the remaining addresses still get their turn.
			if (FAIL == listen_on(listener, addr, host, port_text))
				return FAIL;
		}
	}

	// No address failed outright, but none was opened either, for instance because each was
	// already in use.
	if (opened == listener.count)
	{
		net_error_set("orv_tcp_listen() fatal error: unable to serve on any address [[%s]:%hu]",
				wildcard ? "-" : listen_ip, port);
		return FAIL;
	}

	return SUCCEED;
}

}

// Adds handles to those the listener already has, all or nothing. If count was 2 and a failure
// comes after one more was opened, slot 2 is closed and count returns to 2, leaving the earlier
// handles open.
int orv_tcp_listen(orv_listener& listener, const char* listen_ip, unsigned short port)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	// Windows needs its socket library started before the resolver or a socket is used.
	comms_os::startup();

	int first = listener.count;
	int ret = listen_all(listener, listen_ip, port);

	// New handles have no time-outs yet.
	if (first != listener.count)
		listener.inherited_time_limit = -1;

	if (SUCCEED != ret)
	{
		// Nothing of a failed call stays open.
		for (int i = first; i < listener.count; i++)
		{
			comms_os::close(listener.handles[i]);
			listener.handles[i] = ORV_SOCKET_NONE;
		}

		listener.count = first;
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}

orv_listener::orv_listener()
{
	// Slots at or beyond count hold ORV_SOCKET_NONE, here and after each close.
	handles.fill(ORV_SOCKET_NONE);
}

orv_listener::~orv_listener()
{
	orv_net_close_listening(*this);
}

void orv_net_listen_set_timeout(orv_listener& listener, int seconds)
{
	// -1 means the handles have no known common time-out. It stays when setting one fails midway,
	// since some handles may then carry the new value and others the old.
	listener.inherited_time_limit = -1;

	// Time-outs on a listening handle are only useful here if accepted sockets take them over.
	if (!comms_os::accepted_socket_inherits_timeouts())
		return;

	for (int i = 0; i < listener.count; i++)
	{
		if (SUCCEED != comms_os::set_recv_timeout(listener.handles[i], seconds) ||
				SUCCEED != comms_os::set_send_timeout(listener.handles[i], seconds))
		{
			return;
		}
	}

	listener.inherited_time_limit = seconds;
}

void orv_net_close_listening(orv_listener& listener)
{
	for (int i = 0; i < listener.count; i++)
	{
		comms_os::close(listener.handles[i]);
		listener.handles[i] = ORV_SOCKET_NONE;
	}

	// With count at 0 a second call closes nothing, so an explicit close before the destructor
	// does no harm.
	listener.count = 0;
	listener.inherited_time_limit = -1;
}
