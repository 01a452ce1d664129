// Items that exist only on Windows. Rows are data, in table order.
#include "../common/active_only.h"

#include <array>
#include <vector>

#include "orvsysinfo.h"

namespace
{

constexpr std::array win32_rows{
	orv_metric_row{"eventlog", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
	orv_metric_row{"eventlog_ext", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
};

}  // namespace

std::span<const orv_metric_row> orv_win32_metric_rows()
{
	// The performance counter items keep their rows in a list of their own.
	static const std::vector<orv_metric_row> rows = [] {
		std::vector<orv_metric_row> all(win32_rows.begin(), win32_rows.end());
		const std::span<const orv_metric_row> perf = orv_perf_metric_rows();
		all.insert(all.end(), perf.begin(), perf.end());
		return all;
	}();

	return rows;
}
