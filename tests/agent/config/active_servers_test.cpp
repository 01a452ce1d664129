// The ServerActive list: address forms, default port, duplicates and the two
// error messages.
#include <gtest/gtest.h>

#include "active_server_list.h"
#include "orvcommon.h"

namespace
{
struct server
{
	std::string host;
	unsigned short port;

	bool operator==(const server&) const = default;
};

void PrintTo(const server& s, std::ostream* os)
{
	*os << s.host << ':' << s.port;
}

std::vector<server> plain(const std::vector<active_server>& servers)
{
	std::vector<server> out;

	for (const active_server& s : servers)
		out.push_back(server{s.host, s.port});

	return out;
}

struct list_case
{
	const char* text;
	std::vector<server> expected;
};

class ValidLists : public ::testing::TestWithParam<list_case>
{
};

TEST_P(ValidLists, ParsesInOrder)
{
	std::vector<active_server> servers;
	std::string error;

	ASSERT_EQ(SUCCEED, parse_active_servers(GetParam().text, servers, error)) << error;
	EXPECT_EQ(GetParam().expected, plain(servers));
}

INSTANTIATE_TEST_SUITE_P(ActiveServers, ValidLists,
		::testing::Values(
				list_case{"a,b:10052,[::1]:10053,::1",
						{{"a", 10051}, {"b", 10052}, {"::1", 10053}, {"::1", 10051}}},
				list_case{"a", {{"a", 10051}}},
				list_case{"[fe80::1]", {{"fe80::1", 10051}}},
				list_case{"a:0,a:65535", {{"a", 0}, {"a", 65535}}},
				list_case{"10.0.0.1:10051,10.0.0.1:10052", {{"10.0.0.1", 10051}, {"10.0.0.1", 10052}}},
				// Hosts are compared byte for byte, not as names or addresses.
				list_case{"a,A", {{"a", 10051}, {"A", 10051}}},
				list_case{"::1,0::1", {{"::1", 10051}, {"0::1", 10051}}},
				list_case{"a:00080", {{"a", 80}}}));

struct error_case
{
	const char* text;
	const char* message;
	std::size_t kept;  // servers added before the bad element
};

class InvalidLists : public ::testing::TestWithParam<error_case>
{
};

TEST_P(InvalidLists, StopsWithMessage)
{
	std::vector<active_server> servers;
	std::string error;

	ASSERT_EQ(FAIL, parse_active_servers(GetParam().text, servers, error));
	EXPECT_EQ(GetParam().message, error);
	EXPECT_EQ(GetParam().kept, servers.size());
}

#define INVALID(addr) "error parsing a \"ServerActive\" option: address \"" addr "\" is invalid"
#define REPEATED(addr) "error parsing a \"ServerActive\" option: address \"" addr "\" specified more than once"

INSTANTIATE_TEST_SUITE_P(ActiveServers, InvalidLists,
		::testing::Values(
				error_case{"[::1", INVALID("[::1"), 0},
				error_case{"a:x", INVALID("a:x"), 0},
				error_case{"b,a:x", INVALID("a:x"), 1},
				error_case{"[::1]x", INVALID("[::1]x"), 0},
				error_case{"[::1]:", INVALID("[::1]:"), 0},
				error_case{"[::1]:x", INVALID("[::1]:x"), 0},
				error_case{"[host]:10051", INVALID("[host]:10051"), 0},
				error_case{"[10.0.0.1]", INVALID("[10.0.0.1]"), 0},
				error_case{"a:", INVALID("a:"), 0},
				error_case{"a:65536", INVALID("a:65536"), 0},
				error_case{"a:-1", INVALID("a:-1"), 0},
				error_case{"a:+1", INVALID("a:+1"), 0},
				error_case{"host:1:2", INVALID("host:1:2"), 0},
				// An empty host names nothing to connect to.
				error_case{"a,,b", INVALID(""), 1},
				error_case{":10051", INVALID(":10051"), 0},
				error_case{"[]", INVALID("[]"), 0},
				error_case{"a,a:10051", REPEATED("a:10051"), 1},
				error_case{"a:10051,a", REPEATED("a"), 1},
				error_case{"[::1]:10051,::1", REPEATED("::1"), 1},
				error_case{"a,b,a", REPEATED("a"), 2}));
}  // namespace
