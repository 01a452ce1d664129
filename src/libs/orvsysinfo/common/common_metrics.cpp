// Items shared by every build. Rows are data, in table order.
#include "active_only.h"

#include <array>

int orv_active_only_metric(const orv_item_request&, orv_metric_result& result)
{
	// The active checks recognise these keys themselves and never dispatch
	// them; a passive request or a test lands here.
	orv_result_set_msg(result, "Accessible only as active check.");
	return METRIC_FAIL;
}

namespace
{

constexpr std::array common_rows{
	orv_metric_row{"log", METRIC_FLAG_PARAMS, orv_active_only_metric, "logfile"},
	orv_metric_row{"logrt", METRIC_FLAG_PARAMS, orv_active_only_metric, "logfile"},
};

}  // namespace

std::span<const orv_metric_row> orv_common_metric_rows()
{
	return common_rows;
}
