// The agent's parameter table and the loading of its configuration file.
#include "agent_config.h"
#include "agent_exit.h"

#include <cstdlib>

#include "orvcommon.h"
#include "orvlog.h"
#include "orvsysinfo.h"

agent_config& agent_configuration()
{
	static agent_config cfg;
	return cfg;
}

std::vector<cfg_parameter> agent_parameter_table(agent_config& cfg)
{
	std::vector<cfg_parameter> table = {
		{"Server", &cfg.server, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"ServerActive", &cfg.server_active, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"Hostname", &cfg.hostname, TYPE_STRING, PARM_OPT, 0, 0},
		{"HostnameItem", &cfg.hostname_item, TYPE_STRING, PARM_OPT, 0, 0},
		{"HostMetadata", &cfg.host_metadata, TYPE_STRING, PARM_OPT, 0, 0},
		{"HostMetadataItem", &cfg.host_metadata_item, TYPE_STRING, PARM_OPT, 0, 0},
		{"BufferSize", &cfg.buffer_size, TYPE_INT, PARM_OPT, 2, 65535},
		{"BufferSend", &cfg.buffer_send, TYPE_INT, PARM_OPT, 1, 3600},
		{"BufferFile", &cfg.buffer_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"BufferFileSize", &cfg.buffer_file_size, TYPE_INT, PARM_OPT, 1, 100000},
		{"BufferFileAge", &cfg.buffer_file_age, TYPE_INT, PARM_OPT, 600, 2592000},
		{"LogType", &cfg.log_type, TYPE_STRING, PARM_OPT, 0, 0},
		{"LogFile", &cfg.log_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"LogFileSize", &cfg.log_file_size, TYPE_INT, PARM_OPT, 0, 1024},
		{"Timeout", &cfg.timeout, TYPE_INT, PARM_OPT, 1, 30},
		{"ListenPort", &cfg.listen_port, TYPE_INT, PARM_OPT, 1024, 32767},
		{"ListenIP", &cfg.listen_ip, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"SourceIP", &cfg.source_ip, TYPE_STRING, PARM_OPT, 0, 0},
		{"DebugLevel", &cfg.debug_level, TYPE_INT, PARM_OPT, 0, 5},
		{"StartAgents", &cfg.start_agents, TYPE_INT, PARM_OPT, 0, 100},
		{"RefreshActiveChecks", &cfg.refresh_active_checks, TYPE_INT, PARM_OPT, 60, 3600},
		{"MaxLinesPerSecond", &cfg.max_lines_per_second, TYPE_INT, PARM_OPT, 1, 1000},
		{"EnableRemoteCommands", &cfg.enable_remote_commands, TYPE_INT, PARM_OPT, 0, 1},
		{"LogRemoteCommands", &cfg.log_remote_commands, TYPE_INT, PARM_OPT, 0, 1},
		{"UnsafeUserParameters", &cfg.unsafe_user_parameters, TYPE_INT, PARM_OPT, 0, 1},
		{"Alias", &cfg.aliases, TYPE_MULTISTRING, PARM_OPT, 0, 0},
		{"UserParameter", &cfg.user_parameters, TYPE_MULTISTRING, PARM_OPT, 0, 0},
		// a file written for other platforms may set it; it has no use here
		{"SyslogFacility", nullptr, TYPE_IGNORED, PARM_OPT, 0, 0},
		{"PerfCounter", &cfg.perf_counters, TYPE_MULTISTRING, PARM_OPT, 0, 0},
	};

	// TLSAccept is a list of connection kinds.
	for (const orv_tls_setting_name& row : orv_tls_setting_names())
	{
		table.push_back({row.parameter, &(cfg.tls.*row.member),
				&orv_tls_settings::accept == row.member ? TYPE_STRING_LIST : TYPE_STRING, PARM_OPT, 0, 0});
	}

	return table;
}

void set_active_servers(agent_config& cfg)
{
	cfg.active_servers.clear();

	if (!cfg.server_active.has_value() || cfg.server_active->empty())
		return;

	// The log is not open yet: the message goes to standard error.
	if (std::string error; SUCCEED != parse_active_servers(cfg.server_active->c_str(), cfg.active_servers, error))
	{
		orv_print_stderr("%s", error.c_str());
		agent_exit_failure();
	}
}

void load_agent_config(int requirement, const agent_command_line& command_line)
{
	agent_config& cfg = agent_configuration();
	const std::vector<cfg_parameter> table = agent_parameter_table(cfg);

	cfg.config_file = command_line.config_file;
	// The log is not open yet: the message goes to standard error.
	if (std::string error; SUCCEED != cfg_read_file(cfg.config_file.c_str(), table, requirement, ORV_CFG_STRICT, error))
	{
		if (!error.empty())
			orv_print_stderr("%s", error.c_str());
		agent_exit_failure();
	}

	set_agent_defaults(cfg);
	agent_set_thread_end_limit(cfg.timeout);

	cfg.log_type_number = orv_log_type_from_text(cfg.log_type->c_str());
	set_active_servers(cfg);

	if (ORV_CFG_FILE_REQUIRED == requirement)
		validate_agent_config(cfg, command_line.task);
}
