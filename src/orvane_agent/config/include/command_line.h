// The agent's command line: what the program is asked to do.
#ifndef ORVANE_AGENT_COMMAND_LINE_H
#define ORVANE_AGENT_COMMAND_LINE_H

#include <string>

enum agent_task_kind : int
{
	AGENT_TASK_RUN = 0,
	AGENT_TASK_PRINT_ITEMS = 1,
	AGENT_TASK_TEST_ITEM = 2,
	AGENT_TASK_SHOW_USAGE = 3,
	AGENT_TASK_SHOW_VERSION = 4,
	AGENT_TASK_SHOW_HELP = 5,
	AGENT_TASK_INSTALL_SERVICE = 6,
	AGENT_TASK_UNINSTALL_SERVICE = 7,
	AGENT_TASK_START_SERVICE = 8,
	AGENT_TASK_STOP_SERVICE = 9,
};

constexpr int AGENT_FLAG_MULTIPLE_AGENTS = 1;
constexpr int AGENT_FLAG_FOREGROUND = 2;

struct agent_task
{
	int task = AGENT_TASK_RUN;
	int flags = 0;
};

// The configuration file read when -c is not given (per platform).
extern const char* const AGENT_DEFAULT_CONFIG_FILE;

struct agent_command_line
{
	agent_task task;
	std::string config_file;  // the default path when -c was not given
	std::string test_key;     // the key of -t
};

// Parses the agent's options and runs the checks that follow them. Writes each
// problem to standard error and returns FAIL; an unrecognised option is not a
// failure but the task show usage. Non-option elements are moved behind the
// options.
int parse_agent_command_line(int argc, char** argv, agent_command_line& result);

#endif
