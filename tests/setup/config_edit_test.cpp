#include "config_edit.h"

#include <gtest/gtest.h>

#include "orvcommon.h"

namespace
{
// An administrator's file: comments, a commented-out default, user
// parameters, blanks around names, a duplicate, Windows line ends.
constexpr const char* admin_file =
		"# Service configuration\r\n"
		"#Server=192.0.2.9\r\n"
		"Server=127.0.0.1\r\n"
		"UserParameter=my.key,echo 1\r\n"
		"  Hostname  = old-name\r\n"
		"Include=C:\\conf\\a.conf\r\n"
		"PerfCounter=cpu,\"\\Processor(_Total)\\% Processor Time\",30\r\n"
		"Hostname=second\r\n"
		"\r\n";

struct edit_case
{
	const char* name;
	std::vector<setup_parameter> parameters;
	std::string text, expected;
};

class ApplyParameters : public testing::TestWithParam<edit_case>
{
};

TEST_P(ApplyParameters, SetsOnlyWhatIsGiven)
{
	EXPECT_EQ(GetParam().expected, setup_apply_parameters(GetParam().text, GetParam().parameters));
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyParameters, testing::Values(
		edit_case{"nothing_given_keeps_bytes", {}, admin_file, admin_file},
		edit_case{"replaces_active_line_only",
				{{"Server", "192.0.2.1,::1"}}, admin_file,
				"# Service configuration\r\n#Server=192.0.2.9\r\nServer=192.0.2.1,::1\r\n"
				"UserParameter=my.key,echo 1\r\n  Hostname  = old-name\r\nInclude=C:\\conf\\a.conf\r\n"
				"PerfCounter=cpu,\"\\Processor(_Total)\\% Processor Time\",30\r\nHostname=second\r\n\r\n"},
		// The first line takes the value; the later one, which the agent
		// would read last, goes.
		edit_case{"first_line_set_later_dropped",
				{{"Hostname", "new-name"}}, admin_file,
				"# Service configuration\r\n#Server=192.0.2.9\r\nServer=127.0.0.1\r\n"
				"UserParameter=my.key,echo 1\r\nHostname=new-name\r\nInclude=C:\\conf\\a.conf\r\n"
				"PerfCounter=cpu,\"\\Processor(_Total)\\% Processor Time\",30\r\n\r\n"},
		edit_case{"missing_parameter_added_at_end",
				{{"ServerActive", "192.0.2.5:10051"}, {"Timeout", "10"}}, "Server=127.0.0.1\n",
				"Server=127.0.0.1\nServerActive=192.0.2.5:10051\nTimeout=10\n"},
		edit_case{"file_without_line_end_takes_crlf",
				{{"Timeout", "10"}}, "Server=127.0.0.1", "Server=127.0.0.1\r\nTimeout=10\r\n"},
		edit_case{"empty_file_takes_crlf",
				{{"Server", "127.0.0.1"}}, "", "Server=127.0.0.1\r\n"},
		edit_case{"include_added_beside_others",
				{{"Include", "C:\\conf\\b.conf"}}, "Include=C:\\conf\\a.conf\n",
				"Include=C:\\conf\\a.conf\nInclude=C:\\conf\\b.conf\n"},
		edit_case{"include_already_there_unchanged",
				{{"Include", "C:\\conf\\a.conf"}}, "Include=C:\\conf\\a.conf\n", "Include=C:\\conf\\a.conf\n"},
		// Names are case-sensitive, as the agent reads them.
		edit_case{"other_case_is_another_name",
				{{"Server", "127.0.0.1"}}, "server=10.0.0.1\n", "server=10.0.0.1\nServer=127.0.0.1\n"},
		edit_case{"same_value_same_bytes",
				{{"Server", "127.0.0.1"}}, "Server=127.0.0.1\r\n", "Server=127.0.0.1\r\n"}),
		[](const testing::TestParamInfo<edit_case>& info) { return std::string(info.param.name); });

TEST(SetupValue, LineEndsAndNulRefused)
{
	std::string error;

	EXPECT_EQ(SUCCEED, setup_check_value({"Hostname", "host with spaces = and # signs"}, error));

	// A line end would let one property write a second parameter.
	for (const std::string& bad : {std::string("a\nServer=0.0.0.0/0"), std::string("a\rb"), std::string("a\0b", 3)})
	{
		error.clear();
		EXPECT_EQ(FAIL, setup_check_value({"Hostname", bad}, error));
		EXPECT_EQ("the value of \"Hostname\" cannot contain a line end", error);
	}
}

TEST(SetupValue, LastActiveLineIsTheValue)
{
	EXPECT_EQ("second", setup_parameter_value(admin_file, "Hostname"));
	EXPECT_EQ("127.0.0.1", setup_parameter_value(admin_file, "Server"));
	EXPECT_FALSE(setup_parameter_value(admin_file, "ListenPort").has_value());
}

TEST(SetupFirewall, NumericServersOnly)
{
	const struct
	{
		const char* server;
		const char* expected;
	} cases[] = {
		{"127.0.0.1,::1", "127.0.0.1,::1"},
		{" 192.0.2.1 , monitor.example.com,10.0.0.0/8", "192.0.2.1,10.0.0.0/8"},
		{"2001:db8::/32,fe80::1", "2001:db8::/32,fe80::1"},
		{"monitor,beef,256.1.1.1,1.2.3,10.0.0.0/33", ""},
		{"", ""},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.expected, setup_numeric_servers(c.server)) << c.server;
}

TEST(SetupFields, RoundTripAndRefusal)
{
	const std::vector<std::string> fields = {"C:\\Program Files\\Orvane\\", "", std::string("a\0\xff\r\n:b", 7),
			"caf\xc3\xa9"};
	std::vector<std::string> back;
	std::string error;

	ASSERT_EQ(SUCCEED, setup_decode_fields(setup_encode_fields(fields), back, error));
	EXPECT_EQ(fields, back);

	for (const char* bad : {"3:6162", "x:61", "1:6g", ":", "2"})
		EXPECT_EQ(FAIL, setup_decode_fields(bad, back, error)) << bad;
}

TEST(SetupDefault, IsThePackagesServiceConfigurationWithWindowsLineEnds)
{
	const std::string& text = setup_default_configuration();

	EXPECT_EQ("127.0.0.1,::1", setup_parameter_value(text, "Server"));
	EXPECT_EQ("system", setup_parameter_value(text, "LogType"));
	EXPECT_EQ(std::string::npos, text.find("\n\n"));
	EXPECT_EQ(std::string::npos, text.find("\r\r"));
}
}  // namespace
