// Splitting one server list element into host and port.
#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"
#include "orvcomms.h"

namespace
{
TEST(ParseActiveServerAddress, SplitsHostAndPort)
{
	// Colons are ambiguous without brackets: "fe80::1" is a whole address with no port, while
	// "srv:1:2" is refused. A port may be 0 to 65535, so 65536 fails.
	const struct
	{
		const char* element;
		int result;
		const char* host;
		unsigned short port;
	} cases[] = {
		{"srv1", SUCCEED, "srv1", 0},
		{"srv1:20051", SUCCEED, "srv1", 20051},
		{"127.0.0.1:0", SUCCEED, "127.0.0.1", 0},
		{"127.0.0.1:65535", SUCCEED, "127.0.0.1", 65535},
		{"[::1]", SUCCEED, "::1", 0},
		{"[::1]:10052", SUCCEED, "::1", 10052},
		{"fe80::1", SUCCEED, "fe80::1", 0},
		{"[fe80::1]:1", SUCCEED, "fe80::1", 1},
		{"srv:65536", FAIL, "", 0},
		{"srv:", FAIL, "", 0},
		{"srv:-1", FAIL, "", 0},
		{"srv:1x", FAIL, "", 0},
		{"srv:1:2", FAIL, "", 0},
		{"[::1", FAIL, "", 0},
		{"[srv]:1", FAIL, "", 0},
		{"[::1]x", FAIL, "", 0},
		{"[::1]:", FAIL, "", 0},
		{":10051", FAIL, "", 0},
		{"", FAIL, "", 0},
	};

	for (const auto& c : cases)
	{
		// Fresh for each row, so a failing row that expects "" and 0 cannot see the previous row's
		// result.
		std::string host = "";
		unsigned short port = 0;

		EXPECT_EQ(c.result, parse_active_server_address(c.element, 0, host, port)) << c.element;
		EXPECT_EQ(c.host, host) << c.element;
		EXPECT_EQ(c.port, port) << c.element;
	}

	// The table passes 0 as the default, which looks the same as a port never written; 10051 tells
	// them apart.
	std::string host;
	unsigned short port = 0;

	ASSERT_EQ(SUCCEED, parse_active_server_address("srv", 10051, host, port));
	EXPECT_EQ(10051, port);
}

TEST(ActiveServerAddress, DefaultPortIsTheCallers)
{
	// Neither start value is an expected result, so the 0 below must have been stored.
	std::string host = "unchanged";
	unsigned short port = 7;

	ASSERT_EQ(SUCCEED, parse_active_server_address("example.org", 0, host, port));
	EXPECT_EQ("example.org", host);
	EXPECT_EQ(0, port);

	ASSERT_EQ(SUCCEED, parse_active_server_address("[::1]:25", 0, host, port));
	EXPECT_EQ("::1", host);
	EXPECT_EQ(25, port);
}

TEST(ActiveServerAddress, FailureLeavesResultsAlone)
{
	std::string host = "unchanged";
	unsigned short port = 7;

	// The host "a" is fine by itself and only the port is out of range, so this catches a host or
	// default port stored too early.
	EXPECT_EQ(FAIL, parse_active_server_address("a:99999", 10051, host, port));
	EXPECT_EQ("unchanged", host);
	EXPECT_EQ(7, port);
}
}  // namespace
