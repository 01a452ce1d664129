// Items that exist only on Windows. Rows are data, in table order.
#include "../common/active_only.h"

#include <array>

namespace
{

constexpr std::array win32_rows{
	orv_metric_row{"eventlog", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
	orv_metric_row{"eventlog_ext", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
};

}  // namespace

std::span<const orv_metric_row> orv_win32_metric_rows()
{
	return win32_rows;
}
