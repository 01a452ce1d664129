// system.run: running a command given in the item key.
#include "system_run.h"

#include "execute_str.h"
#include "item_checks.h"
#include "orvexec.h"
#include "orvlog.h"

#include <cstring>

int orv_system_run(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	const char* command = orv_item_param(request, 0);

	orv_log(1 == orv_metric_settings().log_remote_commands ? LOG_LEVEL_WARNING : LOG_LEVEL_DEBUG,
			"Executing command '%s'", command);

	// The mode is case-sensitive.
	const char* mode = orv_item_param(request, 1);

	if (orv_item_param_is_default(request, 1) || 0 == std::strcmp(mode, "wait"))
		return EXECUTE_STR(command, result);

	if (0 == std::strcmp(mode, "nowait"))
	{
		if (SUCCEED != orv_execute_nowait(command))
		{
			orv_result_set_msg(result, "Cannot execute command.");
			return METRIC_FAIL;
		}

		orv_result_set_uint(result, 1);
		return METRIC_OK;
	}

	orv_result_set_msg(result, "Invalid second parameter.");
	return METRIC_FAIL;
}
