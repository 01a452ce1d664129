// The command line that the service control manager starts the agent with.
#ifndef ORVANE_AGENT_SERVICE_COMMAND_LINE_H
#define ORVANE_AGENT_SERVICE_COMMAND_LINE_H

#include <string>

// path with ".exe" appended unless it already ends in ".exe" in any case.
std::string service_executable_path(const std::string& path);

// "\"<executable>\" [--multiple-agents ]--config \"<config file>\"", or just
// the quoted executable when there is no configuration file. Both paths are
// taken as they are, whatever their length.
std::string service_command_line(const std::string& executable, bool multiple_agents,
		const std::string& config_file);

#endif
