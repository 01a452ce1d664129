// The handler behind every user parameter.
#include "user_command.h"

// Passes the ready-built command line to orv_user_command_execute; any parameter count but one,
// zero included, fails before anything runs.
int orv_user_param_run(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() != 1)
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	return orv_user_command_execute(request.params[0].c_str(), result);
}
