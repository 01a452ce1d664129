// Command execution for user parameters: the command line runs exactly as
// system.run runs it, and its trimmed output becomes the text value.
#include "user_command.h"

#include "common/execute_str.h"

int orv_user_command_execute(const char* command, orv_metric_result& result)
{
	return EXECUTE_STR(command, result);
}
