// The opening parameter checks that many items share: their messages and the
// order in which they are made.
#include "item_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct first_param_case
{
	std::vector<std::string> params;
	int max_params;
	int rc;
	const char* message;  // empty: none set
};

TEST(check_first_param, messages_in_check_order)
{
	const first_param_case cases[] = {
		{{"a"}, 1, SUCCEED, ""},
		{{"a", "b", "c"}, 3, SUCCEED, ""},
		{{"a", ""}, 2, SUCCEED, ""},
		{{}, 1, FAIL, "Invalid first parameter."},
		{{""}, 1, FAIL, "Invalid first parameter."},
		{{"", "b"}, 2, FAIL, "Invalid first parameter."},
		{{"a", "b"}, 1, FAIL, "Too many parameters."},
		// the count is checked first, even when the first parameter is empty
		{{"", "b", "c"}, 2, FAIL, "Too many parameters."},
		{{"", ""}, 0, FAIL, "Too many parameters."},
	};

	for (const first_param_case& c : cases)
	{
		orv_item_request request;
		orv_metric_result result;

		request.key = "item";
		request.params = c.params;

		SCOPED_TRACE(std::to_string(c.params.size()) + " parameters, at most " + std::to_string(c.max_params));
		EXPECT_EQ(c.rc, orv_check_first_param(request, c.max_params, result));
		EXPECT_EQ(c.message, result.message);
		EXPECT_EQ(SUCCEED == c.rc ? 0u : RESULT_MSG, result.present);
	}
}

}  // namespace
