// Items that exist only on Windows. Rows are data, in table order.
#include "../common/active_only.h"
#include "../windows_items/windows_items.h"

#include <array>
#include <vector>

#include "orvsysinfo.h"

namespace
{

// Lists the Windows items as rows and joins them with the performance counter rows into one table.
// The rows here come first and those of orv_perf_metric_rows follow, in their own order. The
// joined table is built on the first call and the same storage is handed out on later calls. Both
// event log keys share orv_active_only_metric, and "services" accepts parameters but has no sample
// ones.
constexpr std::array win32_rows{
	orv_metric_row{"eventlog", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
	orv_metric_row{"eventlog_ext", METRIC_FLAG_PARAMS, orv_active_only_metric, "system"},
	orv_metric_row{"vm.memory.size", METRIC_FLAG_PARAMS, orv_vm_memory_size, "free"},
	orv_metric_row{"vm.vmemory.size", METRIC_FLAG_PARAMS, orv_vm_vmemory_size, "total"},
	orv_metric_row{"system.swap.size", METRIC_FLAG_PARAMS, orv_system_swap_size, "all,free"},
	orv_metric_row{"vfs.fs.size", METRIC_FLAG_PARAMS, orv_vfs_fs_size, "c:,free"},
	orv_metric_row{"vfs.fs.discovery", 0, orv_vfs_fs_discovery, nullptr},
	orv_metric_row{"net.if.in", METRIC_FLAG_PARAMS, orv_net_if_in, "MS TCP Loopback interface,bytes"},
	orv_metric_row{"net.if.out", METRIC_FLAG_PARAMS, orv_net_if_out, "MS TCP Loopback interface,bytes"},
	orv_metric_row{"net.if.total", METRIC_FLAG_PARAMS, orv_net_if_total, "MS TCP Loopback interface,bytes"},
	orv_metric_row{"net.if.discovery", 0, orv_net_if_discovery, nullptr},
	orv_metric_row{"net.if.list", 0, orv_net_if_list, nullptr},
	orv_metric_row{"net.tcp.listen", METRIC_FLAG_PARAMS, orv_net_tcp_listen, "80"},
	orv_metric_row{"system.localtime", METRIC_FLAG_PARAMS, orv_system_localtime, "utc"},
	orv_metric_row{"system.uname", 0, orv_system_uname, nullptr},
	orv_metric_row{"system.sw.arch", 0, orv_system_sw_arch, nullptr},
	orv_metric_row{"proc.num", METRIC_FLAG_PARAMS, orv_proc_num, "svchost.exe"},
	orv_metric_row{"proc_info", METRIC_FLAG_PARAMS, orv_proc_info, "svchost.exe"},
	orv_metric_row{"service.info", METRIC_FLAG_PARAMS, orv_service_info, "Orvane Agent"},
	orv_metric_row{"service_state", METRIC_FLAG_PARAMS, orv_service_state, "Orvane Agent"},
	orv_metric_row{"services", METRIC_FLAG_PARAMS, orv_services, nullptr},
	orv_metric_row{"service.discovery", 0, orv_service_discovery, nullptr},
	orv_metric_row{"wmi.get", METRIC_FLAG_PARAMS, orv_wmi_get,
			"root\\cimv2,select Caption from Win32_OperatingSystem"},
};

}  // namespace

// A span owns nothing, so the joined rows sit in a function-level static that outlives the call; a
// local vector would leave the caller with a dangling span. The language runs the initialiser
// once, even when several threads make the first call together.
std::span<const orv_metric_row> orv_win32_metric_rows()
{
	// The performance counter items keep their rows in a list of their own.
	static const std::vector<orv_metric_row> rows = [] {
		// Starts from a copy because the constexpr array has a fixed size and cannot take the
		// extra rows.
		std::vector<orv_metric_row> all(win32_rows.begin(), win32_rows.end());
		const std::span<const orv_metric_row> perf = orv_perf_metric_rows();
		all.insert(all.end(), perf.begin(), perf.end());
		return all;
	}();

	// The vector is const and never grows after this, so spans from earlier calls stay valid.
	return rows;
}
