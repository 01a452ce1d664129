/*
 * Turns request parameters into text and puts failures or percentages into a result, returning the
 * code that an item can pass straight on.
 */
#include "item_util.h"

std::string_view orv_param_text(const orv_item_request& request, int i)
{
	const char* text = orv_item_param(request, i);
	return nullptr == text ? std::string_view() : std::string_view(text);
}

int orv_metric_fail(orv_metric_result& result, std::string_view message)
{
	orv_result_set_msg(result, message);
	return METRIC_FAIL;
}

int orv_set_percentage(orv_metric_result& result, uint64_t part, uint64_t total)
{
	if (0 == total)
		return orv_metric_fail(result, "Cannot calculate percentage because total is zero.");

	// Dividing as doubles keeps the fraction: 1 of 4 gives 25, where integer division would give
	// 0.
	orv_result_set_dbl(result, static_cast<double>(part) / static_cast<double>(total) * 100.0);
	return METRIC_OK;
}
