// Rows of the items that read the performance counter collector.
#include "orvsysinfo.h"

#include <array>

namespace
{
// Lists the CPU, uptime, user count and performance counter items as rows of key, flags, handler
// and sample parameters. orv_win32_metric_rows copies these rows to the end of its own table.
// orv_test_all_items skips __UserPerfCounter by name, so a renamed key must be changed there too.
constexpr std::array perf_rows{
	orv_metric_row{"system.cpu.util", METRIC_FLAG_PARAMS, system_cpu_util, "all,system,avg1"},
	orv_metric_row{"system.cpu.load", METRIC_FLAG_PARAMS, system_cpu_load, "all,avg1"},
	orv_metric_row{"system.cpu.num", METRIC_FLAG_PARAMS, system_cpu_num, "online"},
	orv_metric_row{"system.cpu.discovery", 0, system_cpu_discovery, nullptr},
	orv_metric_row{"system.uptime", 0, system_uptime, nullptr},
	orv_metric_row{"system.users.num", 0, system_users_num, nullptr},
	orv_metric_row{"perf_counter", METRIC_FLAG_PARAMS, perf_counter_metric, "\\System\\Processes"},
	orv_metric_row{"__UserPerfCounter", METRIC_FLAG_PARAMS, user_perf_counter_metric, ""},
};
}  // namespace

std::span<const orv_metric_row> orv_perf_metric_rows()
{
	return perf_rows;
}
