/*
 * Runs tables of texts through the IPv4, IPv6 and combined address checks and through the host
 * name check with its error messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"

namespace
{
struct ip_case
{
	const char* ip;
	int ip4;
	int ip6;
};

TEST(address, ip_syntax_table)
{
	const ip_case cases[] = {
			{"1.2.3.4", SUCCEED, FAIL},
			{"0.0.0.0", SUCCEED, FAIL},
			{"300.1.1.1", SUCCEED, FAIL},
			{"999.999.999.999", SUCCEED, FAIL},
			{"1.2.3", FAIL, FAIL},
			{"1.2.3.4.5", FAIL, FAIL},
			{"1..3.4", FAIL, FAIL},
			{"1234.1.1.1", FAIL, FAIL},
			{"1.2.3.4.", FAIL, FAIL},
			{".1.2.3", FAIL, FAIL},
			{"1.2.3.4a", FAIL, FAIL},
			{" 1.2.3.4", FAIL, FAIL},
			{"", FAIL, FAIL},
			{"::1", FAIL, SUCCEED},
			{"::", FAIL, SUCCEED},
			{"fe80::1", FAIL, SUCCEED},
			{"FE80::ABCD:0:1", FAIL, SUCCEED},
			{"1:2:3:4:5:6:7:8", FAIL, SUCCEED},
			{"2001:db8::ffff:1", FAIL, SUCCEED},
			{"::ffff:10.0.0.1", FAIL, SUCCEED},
			{"1:2:3:4:5:6:1.2.3.4", FAIL, SUCCEED},
			{"1:2", FAIL, FAIL},
			{"1::2::3", FAIL, FAIL},
			{":::1", FAIL, FAIL},
			{"12345::1", FAIL, FAIL},
			{"1:2:3:4:5:6:7:8:9", FAIL, FAIL},
			{"1:2:3:4:5:6:7:1.2.3.4", FAIL, FAIL},
			{"::ffff:10.0.0", FAIL, FAIL},
			{"::ffff:1234.0.0.1", FAIL, FAIL},
			{"fe80::1%eth0", FAIL, FAIL},
			{"fe80::g", FAIL, FAIL},
			{"::g:1.2.3.4", FAIL, FAIL},
	};

	for (const ip_case& c : cases)
	{
		EXPECT_EQ(c.ip4, is_ip4(c.ip)) << c.ip;
		EXPECT_EQ(c.ip6, is_ip6(c.ip)) << c.ip;
		EXPECT_EQ(SUCCEED == c.ip4 || SUCCEED == c.ip6 ? SUCCEED : FAIL, orv_is_ip_address(c.ip)) << c.ip;
	}
}

TEST(address, host_name_messages)
{
	// The first bad character is the one named: a:b/c reports the colon. Characters are single
	// bytes, so a two-byte UTF-8 letter is reported by its first byte, \xc3.
	const std::pair<std::string, const char*> cases[] = {
			{"web-01", nullptr},
			{"My host_1.x", nullptr},
			{std::string(128, 'a'), nullptr},
			{"a/b", "name contains invalid character '/'"},
			{"a:b/c", "name contains invalid character ':'"},
			{"tab\there", "name contains invalid character '\t'"},
			{"h\xc3\xa9llo", "name contains invalid character '\xc3'"},
			{"", "name is empty"},
			{std::string(129, 'a'), "name is too long (max 128 characters)"},
			// The character check comes first, whatever the length.
			{std::string(129, 'a') + "!", "name contains invalid character '!'"},
	};

	for (const auto& [name, message] : cases)
	{
		// The preset text shows that success leaves error as it was.
		std::string error = "untouched";

		if (nullptr == message)
		{
			EXPECT_EQ(SUCCEED, orv_validate_host_name(name.c_str(), error)) << name;
			EXPECT_EQ("untouched", error) << name;
		}
		else
		{
			EXPECT_EQ(FAIL, orv_validate_host_name(name.c_str(), error)) << name;
			EXPECT_EQ(message, error) << name;
		}
	}
}
}  // namespace
