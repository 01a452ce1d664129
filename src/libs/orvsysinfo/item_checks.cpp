#include "item_checks.h"

int orv_check_first_param(const orv_item_request& request, int max_params, orv_metric_result& result)
{
	if (max_params < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return FAIL;
	}

	if (orv_item_param_is_default(request, 0))
	{
		orv_result_set_msg(result, "Invalid first parameter.");
		return FAIL;
	}

	return SUCCEED;
}
