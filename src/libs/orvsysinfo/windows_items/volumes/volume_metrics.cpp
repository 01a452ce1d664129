// vfs.fs.size and vfs.fs.discovery.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

#include "item_checks.h"
#include "orvjson.h"
#include "orvlog.h"

#include <iterator>

namespace
{

const char* drive_type_name(unsigned type)
{
	static constexpr const char* names[] = {"unknown", "norootdir", "removable", "fixed", "remote", "cdrom",
			"ramdisk"};

	if (type < std::size(names))
		return names[type];

	ORV_THIS_SHOULD_NEVER_HAPPEN;
	return names[0];
}

// "C:\" is listed as "C:"; a mounted-folder path keeps its backslash.
std::string fs_display_name(const std::string& root)
{
	if (3 == root.size() && root[0] >= 'A' && root[0] <= 'Z' && ':' == root[1] && '\\' == root[2])
		return root.substr(0, 2);

	return root;
}

}  // namespace

int orv_vfs_fs_size(const orv_item_request& request, orv_metric_result& result)
{
	// A volume that does not answer must not hold the caller past Timeout.
	return orv_execute_threaded_metric(orv_vfs_fs_size_direct, request, result);
}

int orv_vfs_fs_size_direct(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	const std::string_view path = orv_param_text(request, 0);

	orv_volume_source* source = orv_winsys().volumes;
	orv_volume_space space;

	if (nullptr == source || SUCCEED != source->space(std::string(path), space))
		return orv_metric_fail(result, "Cannot obtain filesystem information.");

	const std::string_view mode = orv_param_text(request, 1);

	if (mode.empty() || "total" == mode)
		orv_result_set_uint(result, space.total);
	else if ("free" == mode)
		orv_result_set_uint(result, space.free);
	else if ("used" == mode)
		orv_result_set_uint(result, space.total - space.free);
	else if ("pfree" == mode)
		return orv_set_percentage(result, space.free, space.total);
	else if ("pused" == mode)
		return orv_set_percentage(result, space.total - space.free, space.total);
	else
		return orv_metric_fail(result, "Invalid second parameter.");

	return METRIC_OK;
}

int orv_vfs_fs_discovery(const orv_item_request&, orv_metric_result& result)
{
	orv_volume_source* source = orv_winsys().volumes;
	std::vector<std::string> roots;
	const orv_drive_list_status status =
			nullptr == source ? orv_drive_list_status::failed : source->drive_roots(roots);

	if (orv_drive_list_status::no_size == status)
		return orv_metric_fail(result, "Cannot obtain necessary buffer size from system.");
	if (orv_drive_list_status::ok != status)
		return orv_metric_fail(result, "Cannot obtain a list of filesystems.");

	orv_json_writer j;
	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(j, "data");

	for (const std::string& root : roots)
	{
		const std::optional<std::string> fs_type = source->fs_name(root);

		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "{#FSNAME}", fs_display_name(root).c_str(), orv_json_kind::text);
		orv_json_put_value(j, "{#FSTYPE}", fs_type ? fs_type->c_str() : "UNKNOWN", orv_json_kind::text);
		orv_json_put_value(j, "{#FSDRIVETYPE}", drive_type_name(source->drive_type(root)), orv_json_kind::text);
		orv_json_close_level(j);
	}

	orv_result_set_str(result, std::string_view(j.buffer, j.size));
	return METRIC_OK;
}
