// The check of a peer against a list of allowed hosts.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// An IPv6 address that carries ipv4 in its IPv4-compatible (::a.b.c.d) or
// IPv4-mapped (::ffff:a.b.c.d) form.
bool carries_ipv4(const unsigned char* ipv6, const unsigned char* ipv4)
{
	static constexpr unsigned char zeros[10] = {};

	if (0 != std::memcmp(ipv6, zeros, 10))
		return false;

	bool compatible = 0 == ipv6[10] && 0 == ipv6[11];
	bool mapped = 0xff == ipv6[10] && 0xff == ipv6[11];

	return (compatible || mapped) && 0 == std::memcmp(ipv6 + 12, ipv4, 4);
}

}

bool net_address_matches(int family_a, const unsigned char* bytes_a, int family_b, const unsigned char* bytes_b)
{
	using comms_os::family_inet;
	using comms_os::family_inet6;

	if (family_inet == family_a && family_inet == family_b)
		return 0 == std::memcmp(bytes_a, bytes_b, 4);

	if (family_inet6 == family_a && family_inet6 == family_b)
		return 0 == std::memcmp(bytes_a, bytes_b, 16);

	if (family_inet == family_a && family_inet6 == family_b)
		return carries_ipv4(bytes_b, bytes_a);

	if (family_inet6 == family_a && family_inet == family_b)
		return carries_ipv4(bytes_a, bytes_b);

	return false;
}

namespace
{

// One element of an allowed-hosts list: an address written as numbers is
// parsed once, a host name is looked up at every check (its addresses may
// change).
struct allowed_element
{
	std::string name;
	bool numeric = false;
	std::vector<comms_os::address> addrs;
};

// The calling thread's last allowed-hosts list, parsed. A listener checks
// every connection against the same list: only its host names cost a lookup.
struct parsed_list
{
	std::string text;
	bool valid = false;
	std::vector<allowed_element> elements;
};

thread_local parsed_list last_list;

const std::vector<allowed_element>& parse_list(const char* allowed_hosts)
{
	std::string_view list(nullptr != allowed_hosts ? allowed_hosts : "");

	if (last_list.valid && list == last_list.text)
		return last_list.elements;

	last_list.valid = false;
	last_list.text.assign(list);
	last_list.elements.clear();

	// The whole list is walked: a list cut at some length could end in a
	// shortened host that allows a peer nobody listed.
	std::string_view rest(list);

	while (!rest.empty())
	{
		size_t comma = rest.find(',');
		allowed_element element;
		int error_code;

		element.name.assign(rest.substr(0, comma));
		rest = std::string_view::npos == comma ? std::string_view() : rest.substr(comma + 1);

		if (element.name.empty())
			continue;

		// An address written as numbers needs no name service; one stream
		// entry of it is enough to compare with.
		element.numeric = SUCCEED == comms_os::resolve(element.name.c_str(), nullptr,
				comms_os::resolve_numeric_host, comms_os::type_stream, element.addrs, error_code);
		if (!element.numeric)
			element.addrs.clear();
		last_list.elements.push_back(std::move(element));
	}

	last_list.valid = true;

	return last_list.elements;
}

bool any_matches(const std::vector<comms_os::address>& addrs, const comms_os::address& peer)
{
	for (const comms_os::address& addr : addrs)
	{
		if (net_address_matches(addr.family, addr.bytes, peer.family, peer.bytes))
			return true;
	}

	return false;
}

}  // namespace

int orv_net_peer_allowed(const orv_connection& s, const char* allowed_hosts, bool allow_when_empty)
{
	if (allow_when_empty && (nullptr == allowed_hosts || '\0' == *allowed_hosts))
		return SUCCEED;

	comms_os::startup();

	comms_os::address peer;

	comms_os::decode(s.peer_address, peer);

	std::vector<comms_os::address> looked_up;

	for (const allowed_element& element : parse_list(allowed_hosts))
	{
		if (element.numeric)
		{
			if (any_matches(element.addrs, peer))
				return SUCCEED;
			continue;
		}

		// Elements that do not resolve are skipped.
		int error_code;

		looked_up.clear();
		if (SUCCEED == comms_os::resolve(element.name.c_str(), nullptr, 0, 0, looked_up, error_code) &&
				any_matches(looked_up, peer))
		{
			return SUCCEED;
		}
	}

	net_error_set("connection from \"%s\" rejected, allowed hosts: \"%s\"", s.peer_text,
			nullptr != allowed_hosts ? allowed_hosts : "");

	return FAIL;
}
