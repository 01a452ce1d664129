// The agent's configuration: every parameter of its file with its default,
// the values derived from them (host name, log type, active servers) and the
// routines that load, complete and check them. Written only before any
// worker thread starts, read-only afterwards.
#ifndef ORVANE_AGENT_AGENT_CONFIG_H
#define ORVANE_AGENT_AGENT_CONFIG_H

#include <optional>
#include <string>
#include <vector>

#include "active_server_list.h"
#include "command_line.h"
#include "orvconf.h"
#include "orvcrypto.h"
#include "orvsysinfo.h"

// The settings that metrics read (Timeout, EnableRemoteCommands,
// LogRemoteCommands, UnsafeUserParameters, Hostname, SourceIP) are the base
// part, so that metrics read them from the configuration itself.
struct agent_config : orv_agent_settings
{
	// Parameters of the file; an unset text is std::nullopt.
	std::optional<std::string> server;
	std::optional<std::string> server_active;
	std::optional<std::string> hostname_item;
	std::optional<std::string> host_metadata;
	std::optional<std::string> host_metadata_item;
	int buffer_size = 100;
	int buffer_send = 5;
	std::optional<std::string> buffer_file;
	int buffer_file_size = 100;   // MB
	int buffer_file_age = 86400;  // seconds
	std::optional<std::string> log_type;
	std::optional<std::string> log_file;
	int log_file_size = 1;
	int listen_port = 10050;
	std::optional<std::string> listen_ip;
	int debug_level = 3;
	int start_agents = 3;
	int refresh_active_checks = 120;
	int max_lines_per_second = 20;
	std::vector<std::string> aliases;
	std::vector<std::string> user_parameters;
	std::vector<std::string> perf_counters;
	orv_tls_settings tls;

	// Derived by load_agent_config().
	std::string config_file;
	int log_type_number = 0;  // LOG_TYPE_*
	std::vector<active_server> active_servers;
};

// The program-wide configuration.
agent_config& agent_configuration();

// The parameter table of the file, pointing into cfg.
std::vector<cfg_parameter> agent_parameter_table(agent_config& cfg);

// Reads command_line.config_file (requirement: ORV_CFG_FILE_REQUIRED or
// ORV_CFG_FILE_OPTIONAL) strictly into the program-wide configuration, fills
// the defaults, resolves the log type and the active servers and, when the
// file is required, validates the result. Every error ends the program with
// status 1.
void load_agent_config(int requirement, const agent_command_line& command_line);

// Completes cfg: the host name from HostnameItem when Hostname is unset, the
// default log type, and the warnings about parameters that override others.
// From here on metrics read their settings from cfg, which must outlive that.
void set_agent_defaults(agent_config& cfg);

// The validation failures of cfg, one message each, in check order (the log
// parameters are not among them).
std::vector<std::string> agent_config_errors(const agent_config& cfg);

// Logs every failure of agent_config_errors() at critical level, runs the log
// parameter checks for the task, and ends the program with status 1 if
// anything failed.
void validate_agent_config(const agent_config& cfg, const agent_task& task);

// Splits ServerActive into cfg.active_servers; an invalid or repeated address
// ends the program with status 1 after its message on standard error.
void set_active_servers(agent_config& cfg);

#endif
