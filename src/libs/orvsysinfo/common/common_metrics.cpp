// Items shared by every build. Rows are data, in table order.
#include "active_only.h"
#include "file_metrics.h"
#include "system_run.h"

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
	orv_metric_row{"system.run", METRIC_FLAG_PARAMS, orv_system_run, "echo test"},
	orv_metric_row{"vfs.file.size", METRIC_FLAG_PARAMS, orv_vfs_file_size, "c:\\windows\\win.ini"},
	orv_metric_row{"vfs.file.time", METRIC_FLAG_PARAMS, orv_vfs_file_time, "c:\\windows\\win.ini,modify"},
	orv_metric_row{"vfs.file.exists", METRIC_FLAG_PARAMS, orv_vfs_file_exists, "c:\\windows\\win.ini"},
	orv_metric_row{"vfs.file.contents", METRIC_FLAG_PARAMS, orv_vfs_file_contents, "c:\\windows\\win.ini"},
	orv_metric_row{"vfs.file.regexp", METRIC_FLAG_PARAMS, orv_vfs_file_regexp, "c:\\windows\\win.ini,fonts"},
	orv_metric_row{"vfs.file.regmatch", METRIC_FLAG_PARAMS, orv_vfs_file_regmatch, "c:\\windows\\win.ini,fonts"},
	orv_metric_row{"vfs.file.md5sum", METRIC_FLAG_PARAMS, orv_vfs_file_md5sum, "c:\\windows\\win.ini"},
	orv_metric_row{"vfs.file.cksum", METRIC_FLAG_PARAMS, orv_vfs_file_cksum, "c:\\windows\\win.ini"},
	orv_metric_row{"log", METRIC_FLAG_PARAMS, orv_active_only_metric, "logfile"},
	orv_metric_row{"logrt", METRIC_FLAG_PARAMS, orv_active_only_metric, "logfile"},
};

}  // namespace

std::span<const orv_metric_row> orv_common_metric_rows()
{
	return common_rows;
}
