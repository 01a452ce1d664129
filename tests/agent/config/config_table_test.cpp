// The agent's parameter table: defaults, accepted limits, suffixes and the
// list types, read through the configuration parser.
#include <gtest/gtest.h>

#include "agent_config.h"
#include "agent_config_test_util.h"
#include "orvcommon.h"

namespace
{
agent_config read_config(const std::string& text)
{
	agent_config cfg;
	temp_config_file file(text);

	std::string error;

	EXPECT_EQ(SUCCEED, cfg_read_file(file.path().c_str(), agent_parameter_table(cfg), ORV_CFG_FILE_REQUIRED,
			ORV_CFG_STRICT, error)) << error;
	return cfg;
}

struct int_values
{
	int buffer_size, buffer_send, log_file_size, timeout, listen_port, debug_level, start_agents,
			refresh_active_checks, max_lines_per_second, enable_remote_commands, log_remote_commands,
			unsafe_user_parameters;

	bool operator==(const int_values&) const = default;
};

void PrintTo(const int_values& v, std::ostream* os)
{
	*os << v.buffer_size << ',' << v.buffer_send << ',' << v.log_file_size << ',' << v.timeout << ','
		<< v.listen_port << ',' << v.debug_level << ',' << v.start_agents << ',' << v.refresh_active_checks << ','
		<< v.max_lines_per_second << ',' << v.enable_remote_commands << ',' << v.log_remote_commands << ','
		<< v.unsafe_user_parameters;
}

int_values ints(const agent_config& c)
{
	return {c.buffer_size, c.buffer_send, c.log_file_size, c.timeout, c.listen_port, c.debug_level,
			c.start_agents, c.refresh_active_checks, c.max_lines_per_second, c.enable_remote_commands,
			c.log_remote_commands, c.unsafe_user_parameters};
}

TEST(AgentParameters, Defaults)
{
	const agent_config cfg = read_config("# nothing set\n");

	EXPECT_EQ((int_values{100, 5, 1, 3, 10050, 3, 3, 120, 20, 0, 0, 0}), ints(cfg));

	for (const auto* text : {&cfg.server, &cfg.server_active, &cfg.hostname, &cfg.hostname_item, &cfg.host_metadata,
				&cfg.host_metadata_item, &cfg.log_type, &cfg.log_file, &cfg.listen_ip, &cfg.source_ip,
				&cfg.tls.connect, &cfg.tls.accept, &cfg.tls.psk_file})
	{
		EXPECT_FALSE(text->has_value()) << **text;
	}
}

TEST(AgentParameters, LowestValues)
{
	const agent_config cfg = read_config(
			"BufferSize=2\nBufferSend=1\nLogFileSize=0\nTimeout=1\nListenPort=1024\nDebugLevel=0\n"
			"StartAgents=0\nRefreshActiveChecks=60\nMaxLinesPerSecond=1\nEnableRemoteCommands=0\n"
			"LogRemoteCommands=0\nUnsafeUserParameters=0\n");

	EXPECT_EQ((int_values{2, 1, 0, 1, 1024, 0, 0, 60, 1, 0, 0, 0}), ints(cfg));
}

TEST(AgentParameters, HighestValues)
{
	const agent_config cfg = read_config(
			"BufferSize=65535\nBufferSend=3600\nLogFileSize=1K\nTimeout=30\nListenPort=32767\nDebugLevel=5\n"
			"StartAgents=100\nRefreshActiveChecks=3600\nMaxLinesPerSecond=1000\nEnableRemoteCommands=1\n"
			"LogRemoteCommands=1\nUnsafeUserParameters=1\n");

	EXPECT_EQ((int_values{65535, 3600, 1024, 30, 32767, 5, 100, 3600, 1000, 1, 1, 1}), ints(cfg));
}

// The buffer file is off unless named; its size and age have their defaults
// and bounds.
TEST(AgentParameters, BufferFileSettings)
{
	const agent_config defaults = read_config("");

	EXPECT_FALSE(defaults.buffer_file.has_value());
	EXPECT_EQ(100, defaults.buffer_file_size);
	EXPECT_EQ(86400, defaults.buffer_file_age);

	const agent_config lowest = read_config("BufferFile=C:\\data\\buffer.db\nBufferFileSize=1\nBufferFileAge=600\n");

	EXPECT_EQ("C:\\data\\buffer.db", lowest.buffer_file.value_or(""));
	EXPECT_EQ(1, lowest.buffer_file_size);
	EXPECT_EQ(600, lowest.buffer_file_age);

	const agent_config highest = read_config("BufferFileSize=100000\nBufferFileAge=2592000\n");

	EXPECT_EQ(100000, highest.buffer_file_size);
	EXPECT_EQ(2592000, highest.buffer_file_age);
}

TEST(AgentParameters, TextsListsAndRepeats)
{
	const agent_config cfg = read_config(
			"Server= 127.0.0.1 , ::1 \n"
			"ServerActive=a , b:10052\n"
			"ListenIP=0.0.0.0, ::\n"
			"Hostname=first\n"
			"Hostname=second\n"
			"LogFile=\n"
			"SyslogFacility=LOG_USER\n"
			"Alias=a:agent.ping\n"
			"Alias=b:agent.version\n"
			"UserParameter=u,echo 1\n"
			"PerfCounter=p,\"\\System\\Processes\",30\n"
			"TLSConnect=psk\n"
			"TLSAccept=unencrypted, psk\n"
			"TLSPSKIdentity=id\n");

	EXPECT_EQ("127.0.0.1,::1", cfg.server.value_or("<unset>"));
	EXPECT_EQ("a,b:10052", cfg.server_active.value_or("<unset>"));
	EXPECT_EQ("0.0.0.0,::", cfg.listen_ip.value_or("<unset>"));
	EXPECT_EQ("second", cfg.hostname.value_or("<unset>"));
	EXPECT_EQ("", cfg.log_file.value_or("<unset>"));
	EXPECT_EQ((std::vector<std::string>{"a:agent.ping", "b:agent.version"}), cfg.aliases);
	EXPECT_EQ((std::vector<std::string>{"u,echo 1"}), cfg.user_parameters);
	EXPECT_EQ((std::vector<std::string>{"p,\"\\System\\Processes\",30"}), cfg.perf_counters);
	EXPECT_EQ("psk", cfg.tls.connect.value_or("<unset>"));
	EXPECT_EQ("unencrypted,psk", cfg.tls.accept.value_or("<unset>"));
	EXPECT_EQ("id", cfg.tls.psk_identity.value_or("<unset>"));
}

TEST(AgentParameters, EveryParameterIsKnown)
{
	// A file naming all of them passes the strict reading.
	const char* names[] = {"Server", "ServerActive", "Hostname", "HostnameItem", "HostMetadata",
		"HostMetadataItem", "LogType", "LogFile", "ListenIP", "SourceIP", "Alias", "UserParameter",
		"SyslogFacility", "PerfCounter", "TLSConnect", "TLSAccept", "TLSCAFile", "TLSCRLFile",
		"TLSServerCertIssuer", "TLSServerCertSubject", "TLSCertFile", "TLSKeyFile", "TLSPSKIdentity",
		"TLSPSKFile"};
	std::string text = "BufferSize=3\nBufferSend=2\nLogFileSize=2\nTimeout=2\nListenPort=2000\nDebugLevel=1\n"
			"StartAgents=1\nRefreshActiveChecks=61\nMaxLinesPerSecond=2\nEnableRemoteCommands=1\n"
			"LogRemoteCommands=1\nUnsafeUserParameters=1\n";

	for (const char* name : names)
		text += std::string(name) + "=x\n";

	const agent_config cfg = read_config(text);

	EXPECT_EQ((int_values{3, 2, 2, 2, 2000, 1, 1, 61, 2, 1, 1, 1}), ints(cfg));

	EXPECT_EQ("x", cfg.tls.psk_file.value_or("<unset>"));
	EXPECT_EQ("x", cfg.tls.server_cert_subject.value_or("<unset>"));
}
}  // namespace
