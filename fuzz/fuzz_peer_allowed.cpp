// The allowed-peer check of a listener: a peer address against the text of
// an allowed-hosts list. The first input byte holds the choices (IPv4 or IPv6
// peer, and whether an empty list allows everyone), then come the peer's
// address bytes (4 or 16) and the list text up to its end or a NUL.
//
// Host names never reach the system's resolver: the fake one answers from
// the name itself (see fake_resolve), so that the expected answer can be
// worked out here. The check must agree with that answer, and say why when
// it refuses.
#include "comms_internal.h"
#include "comms_os.h"
#include "orvcomms.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

struct raw_address
{
	int family;
	unsigned char bytes[16];
};

// A name of a length that is a multiple of 3 does not resolve. Any other
// name has an IPv4 address for each whole 4 bytes of it and, when it is at
// least 16 bytes long, the IPv6 address of its first 16.
std::vector<raw_address> fake_addresses(std::string_view name, bool& resolves)
{
	std::vector<raw_address> out;

	resolves = 0 != name.size() % 3;
	if (!resolves)
		return out;

	for (size_t i = 0; i + 4 <= name.size(); i += 4)
	{
		raw_address a{comms_os::family_inet, {}};

		std::memcpy(a.bytes, name.data() + i, 4);
		out.push_back(a);
	}
	if (16 <= name.size())
	{
		raw_address a{comms_os::family_inet6, {}};

		std::memcpy(a.bytes, name.data(), 16);
		out.push_back(a);
	}

	return out;
}

int fake_resolve(const char* name, std::vector<comms_os::address>& out)
{
	bool resolves;

	for (const raw_address& a : fake_addresses(name, resolves))
	{
		comms_os::address addr;

		addr.family = a.family;
		addr.socktype = comms_os::type_stream;
		std::memcpy(addr.bytes, a.bytes, sizeof(a.bytes));
		out.push_back(addr);
	}

	return resolves ? SUCCEED : FAIL;
}

// The addresses of an element written as numbers, as the system reads them
// without any name service; false when it is no such address.
bool numeric_addresses(const std::string& element, std::vector<raw_address>& out)
{
	addrinfo hints{};
	addrinfo* list = nullptr;

	hints.ai_flags = AI_NUMERICHOST;
	if (0 != getaddrinfo(element.c_str(), nullptr, &hints, &list))
		return false;

	for (const addrinfo* ai = list; nullptr != ai; ai = ai->ai_next)
	{
		raw_address a{};

		if (AF_INET == ai->ai_family)
		{
			a.family = comms_os::family_inet;
			std::memcpy(a.bytes, &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr, 4);
		}
		else if (AF_INET6 == ai->ai_family)
		{
			a.family = comms_os::family_inet6;
			std::memcpy(a.bytes, &reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr, 16);
		}
		else
			continue;
		out.push_back(a);
	}
	freeaddrinfo(list);

	return true;
}

// The same address, or an IPv4 address and its IPv4-compatible or
// IPv4-mapped IPv6 form.
bool same_host(const raw_address& a, const raw_address& b)
{
	if (a.family == b.family)
		return 0 == std::memcmp(a.bytes, b.bytes, comms_os::family_inet == a.family ? 4 : 16);

	const raw_address& v4 = comms_os::family_inet == a.family ? a : b;
	const raw_address& v6 = comms_os::family_inet == a.family ? b : a;
	static constexpr unsigned char zeros[10] = {};

	return 0 == std::memcmp(v6.bytes, zeros, 10) && v6.bytes[10] == v6.bytes[11] &&
			(0 == v6.bytes[10] || 0xff == v6.bytes[10]) && 0 == std::memcmp(v6.bytes + 12, v4.bytes, 4);
}

bool expected_allowed(const std::string& list, const raw_address& peer)
{
	size_t start = 0;

	while (start <= list.size())
	{
		size_t comma = list.find(',', start);
		std::string element = list.substr(start, std::string::npos == comma ? std::string::npos : comma - start);

		start = std::string::npos == comma ? list.size() + 1 : comma + 1;
		if (element.empty())
			continue;

		std::vector<raw_address> addrs;
		bool resolves;

		if (!numeric_addresses(element, addrs))
			addrs = fake_addresses(element, resolves);
		for (const raw_address& a : addrs)
		{
			if (same_host(a, peer))
				return true;
		}
	}

	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (1 > size)
		return 0;

	const bool v6 = 0 != (data[0] & 1);
	const bool allow_when_empty = 0 != (data[0] & 2);
	const size_t address_size = v6 ? 16 : 4;

	if (1 + address_size > size)
		return 0;

	raw_address peer{v6 ? comms_os::family_inet6 : comms_os::family_inet, {}};

	std::memcpy(peer.bytes, data + 1, address_size);

	const char* text = reinterpret_cast<const char*>(data + 1 + address_size);
	const std::string list(text, strnlen(text, size - 1 - address_size));

	orv_connection s;

	if (v6)
	{
		sockaddr_in6 sa{};

		sa.sin6_family = AF_INET6;
		std::memcpy(&sa.sin6_addr, peer.bytes, 16);
		std::memcpy(s.peer_address.storage, &sa, sizeof(sa));
		s.peer_address.length = sizeof(sa);
	}
	else
	{
		sockaddr_in sa{};

		sa.sin_family = AF_INET;
		std::memcpy(&sa.sin_addr, peer.bytes, 4);
		std::memcpy(s.peer_address.storage, &sa, sizeof(sa));
		s.peer_address.length = sizeof(sa);
	}
	check(nullptr != inet_ntop(v6 ? AF_INET6 : AF_INET, peer.bytes, s.peer_text, sizeof(s.peer_text)));

	// A fresh cache each time: no name's answer depends on an earlier input.
	net_set_name_resolver(fake_resolve, 3600);

	const int rc = orv_net_peer_allowed(s, list.c_str(), allow_when_empty);
	const bool expected = (allow_when_empty && list.empty()) || expected_allowed(list, peer);

	check((SUCCEED == rc) == expected);
	check(SUCCEED == rc || FAIL == rc);

	if (FAIL == rc)
	{
		const std::string why = std::string("connection from \"") + s.peer_text + "\" rejected, allowed hosts: \"" +
				list + "\"";

		// Long lists may be cut in the error text; what is there is the start.
		const std::string_view got(orv_net_error_text());

		check(!got.empty() && std::string_view(why).starts_with(got));
	}

	return 0;
}
