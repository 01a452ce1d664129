// The configuration checks that run before the agent starts: every message,
// in check order, and the limits they enforce.
#include <gtest/gtest.h>

#include "agent_config.h"

namespace
{
using messages = std::vector<std::string>;

// A configuration that passes every check.
agent_config valid_config()
{
	agent_config cfg;

	cfg.server = "127.0.0.1";
	cfg.hostname = "host";
	cfg.log_type = "file";
	return cfg;
}

std::string repeat(const std::string& unit, std::size_t times)
{
	std::string text;

	for (std::size_t i = 0; i < times; i++)
		text += unit;

	return text;
}

constexpr const char* no_server = "StartAgents is not 0, parameter Server must be defined";
constexpr const char* no_hostname = "\"Hostname\" configuration parameter is not defined";
constexpr const char* no_checks = "either active or passive checks must be enabled";
constexpr const char* long_metadata =
		"the value of \"HostMetadata\" configuration parameter cannot be longer than 255 characters";

struct check_case
{
	const char* name;
	void (*change)(agent_config&);
	messages expected;
};

class ConfigChecks : public ::testing::TestWithParam<check_case>
{
};

TEST_P(ConfigChecks, Messages)
{
	agent_config cfg = valid_config();

	GetParam().change(cfg);
	EXPECT_EQ(GetParam().expected, agent_config_errors(cfg));
}

INSTANTIATE_TEST_SUITE_P(AgentConfig, ConfigChecks,
		::testing::Values(
				check_case{"Valid", [](agent_config&) {}, {}},
				check_case{"NoServer", [](agent_config& c) { c.server.reset(); }, {no_server}},
				check_case{"NoServerNoListeners",
						[](agent_config& c) {
							c.server.reset();
							c.start_agents = 0;
							c.active_servers.push_back({"a", 10051});
						},
						{}},
				check_case{"NoHostname", [](agent_config& c) { c.hostname.reset(); }, {no_hostname}},
				check_case{"EmptyHostname", [](agent_config& c) { c.hostname = ""; },
						{"invalid \"Hostname\" configuration parameter: '': name is empty"}},
				check_case{"BadHostname", [](agent_config& c) { c.hostname = "a/b"; },
						{"invalid \"Hostname\" configuration parameter: 'a/b': name contains invalid character '/'"}},
				check_case{"LongHostname", [](agent_config& c) { c.hostname = std::string(129, 'h'); },
						{"invalid \"Hostname\" configuration parameter: '" + std::string(129, 'h') +
								"': name is too long (max 128 characters)"}},
				check_case{"LongestHostname", [](agent_config& c) { c.hostname = std::string(128, 'h'); }, {}},
				check_case{"NoChecks", [](agent_config& c) { c.start_agents = 0; }, {no_checks}},
				check_case{"ActiveOnly",
						[](agent_config& c) {
							c.start_agents = 0;
							c.active_servers.push_back({"a", 10051});
						},
						{}},
				check_case{"SourceIPv4", [](agent_config& c) { c.source_ip = "192.168.1.2"; }, {}},
				check_case{"SourceIPv6", [](agent_config& c) { c.source_ip = "fe80::1"; }, {}},
				check_case{"SourceIPName", [](agent_config& c) { c.source_ip = "localhost"; },
						{"invalid \"SourceIP\" configuration parameter: 'localhost'"}},
				check_case{"SourceIPEmpty", [](agent_config& c) { c.source_ip = ""; },
						{"invalid \"SourceIP\" configuration parameter: ''"}},
				// 255 characters, some of them two or three bytes long.
				check_case{"Metadata255Multibyte",
						[](agent_config& c) { c.host_metadata = repeat("a", 200) + repeat("\xc3\xa9", 50) + repeat("\xe2\x82\xac", 5); },
						{}},
				check_case{"Metadata255ThreeByte", [](agent_config& c) { c.host_metadata = repeat("\xe2\x82\xac", 255); },
						{}},
				check_case{"Metadata256Multibyte",
						[](agent_config& c) { c.host_metadata = repeat("a", 200) + repeat("\xc3\xa9", 51) + repeat("\xe2\x82\xac", 5); },
						{long_metadata}},
				check_case{"Metadata256Ascii", [](agent_config& c) { c.host_metadata = std::string(256, 'm'); },
						{long_metadata}},
				// Every check runs, in order.
				check_case{"All",
						[](agent_config& c) {
							c.server.reset();
							c.hostname.reset();
							c.host_metadata = std::string(300, 'm');
							c.source_ip = "x";
						},
						{no_server, no_hostname, long_metadata, "invalid \"SourceIP\" configuration parameter: 'x'"}},
				check_case{"AllWithoutChecks",
						[](agent_config& c) {
							c.start_agents = 0;
							c.hostname = "bad:name";
						},
						{"invalid \"Hostname\" configuration parameter: 'bad:name': name contains invalid character ':'",
								no_checks}}),
		[](const ::testing::TestParamInfo<check_case>& info) { return std::string(info.param.name); });
}  // namespace
