// Values outside a parameter's limits, and parameters the agent does not
// know, fail the reading with the parser's message.
#include <gtest/gtest.h>

#include "agent_config.h"
#include "agent_config_test_util.h"
#include "orvcommon.h"

namespace
{
struct bad_line
{
	const char* line;
	const char* parameter;  // named in the message; null for an unknown one
};

class BadValues : public ::testing::TestWithParam<bad_line>
{
};

TEST_P(BadValues, FailTheReading)
{
	const std::string text = std::string("Hostname=h\n") + GetParam().line + "\n";
	temp_config_file file(text);
	const std::string message = nullptr != GetParam().parameter
			? std::string("wrong value of \"") + GetParam().parameter + "\" in config file \"" + file.path() +
					"\", line 2"
			: std::string("unknown parameter \"") + std::string(GetParam().line).substr(0, std::string(GetParam().line).find('=')) +
					"\" in config file \"" + file.path() + "\", line 2";
	agent_config cfg;
	std::string error;

	EXPECT_EQ(FAIL, cfg_read_file(file.path().c_str(), agent_parameter_table(cfg), ORV_CFG_FILE_REQUIRED,
			ORV_CFG_STRICT, error));
	EXPECT_EQ(message, error);
}

INSTANTIATE_TEST_SUITE_P(AgentParameters, BadValues,
		::testing::Values(bad_line{"BufferSize=1", "BufferSize"}, bad_line{"BufferSize=65536", "BufferSize"},
				bad_line{"BufferSend=0", "BufferSend"}, bad_line{"BufferSend=3601", "BufferSend"},
				bad_line{"BufferFileSize=0", "BufferFileSize"}, bad_line{"BufferFileSize=100001", "BufferFileSize"},
				bad_line{"BufferFileAge=599", "BufferFileAge"}, bad_line{"BufferFileAge=2592001", "BufferFileAge"},
				bad_line{"LogFileSize=1025", "LogFileSize"}, bad_line{"LogFileSize=-1", "LogFileSize"},
				bad_line{"Timeout=0", "Timeout"}, bad_line{"Timeout=31", "Timeout"},
				bad_line{"ListenPort=1023", "ListenPort"}, bad_line{"ListenPort=32768", "ListenPort"},
				bad_line{"DebugLevel=6", "DebugLevel"}, bad_line{"StartAgents=101", "StartAgents"},
				bad_line{"RefreshActiveChecks=59", "RefreshActiveChecks"},
				bad_line{"RefreshActiveChecks=3601", "RefreshActiveChecks"},
				bad_line{"MaxLinesPerSecond=0", "MaxLinesPerSecond"},
				bad_line{"MaxLinesPerSecond=1001", "MaxLinesPerSecond"},
				bad_line{"EnableRemoteCommands=2", "EnableRemoteCommands"},
				bad_line{"LogRemoteCommands=2", "LogRemoteCommands"},
				bad_line{"UnsafeUserParameters=2", "UnsafeUserParameters"},
				bad_line{"Timeout=1K", "Timeout"}, bad_line{"StartAgents=x", "StartAgents"},
				bad_line{"Includes=x", nullptr}, bad_line{"hostname=x", nullptr},
				bad_line{"ServerActive2=a", nullptr}));
}  // namespace
