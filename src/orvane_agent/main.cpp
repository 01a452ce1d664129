// Entry point of the agent.
#include "command_line.h"
#include "error_mode.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "program_texts.h"

int main(int argc, char** argv)
{
	agent_command_line command_line;

	orv_install_new_handler();
	disable_error_dialogs();
	orv_set_progname(argv[0]);

	if (SUCCEED != parse_agent_command_line(argc, argv, command_line))
		return 1;

	switch (command_line.task.task)
	{
		case AGENT_TASK_SHOW_VERSION:
			orv_show_version(agent_program_texts());
			return 0;
		case AGENT_TASK_SHOW_HELP:
			orv_show_help(agent_program_texts());
			return 0;
		default:
			// Showing the usage is the only answer this build gives to the
			// remaining tasks.
			orv_show_usage(agent_program_texts());
			return 1;
	}
}
