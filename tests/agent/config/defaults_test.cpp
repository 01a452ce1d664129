// Values the agent derives when the file leaves them out, the warnings about
// parameters that override others, and the service names of -m.
#include <gtest/gtest.h>

#include "agent_config.h"
#include "orvcommon.h"
#include "orvsysinfo.h"
#include "service.h"

namespace
{
// Two metrics of known output for the host name item.
int long_name(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_str(result, std::string(200, 'n'));
	return METRIC_OK;
}

int numeric_name(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_uint(result, 42);
	return METRIC_OK;
}

class AgentDefaults : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;

		ASSERT_EQ(SUCCEED, orv_metrics_setup(error)) << error;
		ASSERT_EQ(SUCCEED, orv_metrics_add(orv_metric{"test.long_name", 0, long_name, std::nullopt}, error));
		ASSERT_EQ(SUCCEED, orv_metrics_add(orv_metric{"test.numeric_name", 0, numeric_name, std::nullopt}, error));
	}

	void TearDown() override
	{
		orv_metrics_release();
		// metrics read the settings of the test's configuration, which is gone
		orv_metric_settings_use(nullptr);
		orv_metric_settings() = orv_agent_settings{};
	}

	// Runs set_agent_defaults() and returns what it wrote to standard error
	// (the log is not open), without the program name and thread number.
	std::string defaults(agent_config& cfg)
	{
		::testing::internal::CaptureStderr();
		set_agent_defaults(cfg);

		std::string captured = ::testing::internal::GetCapturedStderr();
		std::string lines;

		for (std::size_t start = 0; start < captured.size();)
		{
			std::size_t end = captured.find('\n', start);
			std::string line = captured.substr(start, end - start);
			std::size_t prefix = line.find("]: ");

			lines += (std::string::npos == prefix ? line : line.substr(prefix + 3)) + "\n";
			start = std::string::npos == end ? captured.size() : end + 1;
		}

		return lines;
	}
};

TEST_F(AgentDefaults, HostnameFromItemIsCutTo128Bytes)
{
	agent_config cfg;
	cfg.hostname_item = "test.long_name";

	EXPECT_EQ("Warning: hostname truncated to [" + std::string(128, 'n') + "])\n", defaults(cfg));
	EXPECT_EQ(std::string(128, 'n'), cfg.hostname.value_or("<unset>"));
	EXPECT_EQ(std::string(128, 'n'), orv_metric_settings().hostname);
}

TEST_F(AgentDefaults, HostnameFromItemInItsStringForm)
{
	agent_config cfg;
	cfg.hostname_item = "test.numeric_name";

	EXPECT_EQ("", defaults(cfg));
	EXPECT_EQ("42", cfg.hostname.value_or("<unset>"));
}

TEST_F(AgentDefaults, HostnameItemDefaultsToSystemHostname)
{
	agent_config cfg;
	orv_metric_result expected;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname", 0, expected));
	EXPECT_EQ("", defaults(cfg));
	EXPECT_EQ("system.hostname", cfg.hostname_item.value_or("<unset>"));
	EXPECT_EQ(expected.str_value, cfg.hostname.value_or("<unset>"));
}

TEST_F(AgentDefaults, FailedItemLeavesHostnameUnset)
{
	for (const char* item : {"nosuch.key", "agent.ping[x]", "bad key"})
	{
		agent_config cfg;
		cfg.hostname_item = item;

		EXPECT_EQ(std::string("Warning: failed to get system hostname from [") + item + "])\n", defaults(cfg));
		EXPECT_FALSE(cfg.hostname.has_value()) << item;
	}
}

TEST_F(AgentDefaults, HostnameWinsOverItem)
{
	agent_config cfg;
	cfg.hostname = "given";
	cfg.hostname_item = "test.long_name";

	EXPECT_EQ("Warning: both Hostname and HostnameItem defined, using [given]\n", defaults(cfg));
	EXPECT_EQ("given", cfg.hostname.value_or("<unset>"));
	EXPECT_EQ("given", orv_metric_settings().hostname);
}

TEST_F(AgentDefaults, MetadataWinsOverItem)
{
	agent_config cfg;
	cfg.hostname = "h";
	cfg.host_metadata = "meta";
	cfg.host_metadata_item = "agent.version";

	EXPECT_EQ("Warning: both HostMetadata and HostMetadataItem defined, using [meta]\n", defaults(cfg));
}

TEST_F(AgentDefaults, LogTypeAndMetricSettings)
{
	agent_config unset;
	unset.hostname = "h";
	unset.timeout = 7;
	unset.enable_remote_commands = 1;
	unset.unsafe_user_parameters = 1;
	defaults(unset);
	EXPECT_EQ("file", unset.log_type.value_or("<unset>"));
	EXPECT_EQ(7, orv_metric_settings().timeout);
	EXPECT_EQ(1, orv_metric_settings().enable_remote_commands);
	EXPECT_EQ(1, orv_metric_settings().unsafe_user_parameters);

	agent_config console;
	console.hostname = "h";
	console.log_type = "console";
	defaults(console);
	EXPECT_EQ("console", console.log_type.value_or("<unset>"));
}

TEST(ServiceNames, HostNameAddedAndCutToField)
{
	set_service_names_for_host("web01");
	EXPECT_EQ("Orvane Agent [web01]", agent_service_name_settings().service_name);
	EXPECT_EQ("Orvane Agent [web01]", agent_service_name_settings().event_source);

	set_service_names_for_host(std::string(100, 'h'));
	EXPECT_EQ("Orvane Agent [" + std::string(49, 'h'), agent_service_name_settings().service_name);
	EXPECT_EQ(63u, agent_service_name_settings().event_source.size());

	agent_service_name_settings() = agent_service_names{};
}
}  // namespace
