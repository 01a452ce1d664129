// The allowed-peer check with peers of both families and the IPv4 forms
// inside IPv6 addresses.
#include "comms_os.h"
#include "orvcomms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Gives the record the peer address of a numeric text, as an accept would.
void set_peer(orv_connection& s, const char* ip)
{
	std::vector<comms_os::address> addrs;
	int error_code;

	comms_os::startup();
	ASSERT_EQ(SUCCEED, comms_os::resolve(ip, nullptr, comms_os::resolve_numeric_host, comms_os::type_stream, addrs,
			error_code)) << ip;
	ASSERT_FALSE(addrs.empty());
	s.peer_address = addrs[0].sys;
	std::snprintf(s.peer_text, sizeof(s.peer_text), "%s", ip);
}

struct peer_case
{
	const char* peer;
	const char* list;
	bool allow_when_empty;
	int result;
};

std::ostream& operator<<(std::ostream& os, const peer_case& c)
{
	return os << c.peer << " in \"" << (nullptr != c.list ? c.list : "(null)") << "\""
			<< (c.allow_when_empty ? " (empty allows)" : "");
}

class peer_allowed : public ::testing::TestWithParam<peer_case>
{
};

TEST_P(peer_allowed, table)
{
	const peer_case& c = GetParam();
	orv_connection s;

	set_peer(s, c.peer);

	EXPECT_EQ(c.result, orv_net_peer_allowed(s, c.list, c.allow_when_empty));

	if (FAIL == c.result)
	{
		EXPECT_EQ(std::string("connection from \"") + c.peer + "\" rejected, allowed hosts: \"" +
				(nullptr != c.list ? c.list : "") + "\"", orv_net_error_text());
	}
}

INSTANTIATE_TEST_SUITE_P(cases, peer_allowed, ::testing::Values(
		// Same family.
		peer_case{"127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"127.0.0.1", "10.0.0.1,192.168.1.1,127.0.0.1", false, SUCCEED},
		peer_case{"127.0.0.2", "127.0.0.1", false, FAIL},
		peer_case{"::1", "::1", false, SUCCEED},
		peer_case{"fe80::1", "fe80::2,fe80::1", false, SUCCEED},
		peer_case{"::1", "::2", false, FAIL},
		// IPv4 entry, IPv6 peer in mapped or compatible form.
		peer_case{"::ffff:127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"::127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"::ffff:1.2.3.4", "1.2.3.4", false, SUCCEED},
		peer_case{"::ffff:127.0.0.2", "127.0.0.1", false, FAIL},
		peer_case{"::fffe:127.0.0.1", "127.0.0.1", false, FAIL},
		peer_case{"1::ffff:127.0.0.1", "127.0.0.1", false, FAIL},
		peer_case{"0:0:0:0:1:ffff:127.0.0.1", "127.0.0.1", false, FAIL},
		// IPv6 entry, IPv4 peer.
		peer_case{"1.2.3.4", "::ffff:1.2.3.4", false, SUCCEED},
		peer_case{"1.2.3.4", "::1.2.3.4", false, SUCCEED},
		peer_case{"1.2.3.4", "::ffff:1.2.3.5", false, FAIL},
		// Names are resolved; names and elements that do not resolve are
		// skipped.
		peer_case{"127.0.0.1", "localhost", false, SUCCEED},
		peer_case{"127.0.0.1", "no-such-host.invalid,,localhost", false, SUCCEED},
		peer_case{"10.9.8.7", "no-such-host.invalid,localhost", false, FAIL},
		// Empty lists.
		peer_case{"127.0.0.1", "", false, FAIL},
		peer_case{"127.0.0.1", nullptr, false, FAIL},
		peer_case{"127.0.0.1", "", true, SUCCEED},
		peer_case{"127.0.0.1", nullptr, true, SUCCEED},
		peer_case{"127.0.0.1", "10.0.0.1", true, FAIL}));

// A long list is walked to its end; its last element is never shortened
// into a different address.
TEST(peer_allowed_list, long_list_is_used_whole)
{
	std::string list;

	for (int i = 0; i < 200; i++)
		list += "192.168.100." + std::to_string(i % 250) + ",";

	std::string whole = list + "127.0.0.100";
	orv_connection s;

	set_peer(s, "127.0.0.100");
	EXPECT_EQ(SUCCEED, orv_net_peer_allowed(s, whole.c_str(), false));

	set_peer(s, "127.0.0.10");
	EXPECT_EQ(FAIL, orv_net_peer_allowed(s, whole.c_str(), false));
}

}
