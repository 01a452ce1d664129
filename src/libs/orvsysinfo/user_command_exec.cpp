// Command execution for user parameters. The command-execution library is not
// part of the build yet, so every run is refused with a reason; replace this
// function with the real runner (capture the output under Timeout, trim
// trailing blanks, tabs and line ends, set it as the text value).
#include "user_command.h"

int orv_user_command_execute(const char* command, orv_metric_result& result)
{
	(void)command;
	orv_result_set_msg(result, "Command execution is not available.");
	return METRIC_FAIL;
}
