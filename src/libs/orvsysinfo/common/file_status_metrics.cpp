// vfs.file.size, vfs.file.time and vfs.file.exists: answers from the file's
// status.
#include "file_metrics.h"

#include "file_item_util.h"
#include "file_status.h"
#include "item_checks.h"

#include <cerrno>
#include <cstring>

int orv_vfs_file_size(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 1, result))
		return METRIC_FAIL;

	orv_file_status status;
	int err = 0;

	if (SUCCEED != orv_file_status_get(orv_item_param(request, 0), status, err))
	{
		file_item_status_failed(result, err);
		return METRIC_FAIL;
	}

	orv_result_set_uint(result, static_cast<uint64_t>(status.size));
	return METRIC_OK;
}

int orv_vfs_file_time(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	orv_file_status status;
	int err = 0;

	if (SUCCEED != orv_file_status_get(orv_item_param(request, 0), status, err))
	{
		file_item_status_failed(result, err);
		return METRIC_FAIL;
	}

	// The mode is looked at only once the file's status is known.
	const char* mode = orv_item_param(request, 1);
	int64_t value;

	if (orv_item_param_is_default(request, 1) || 0 == std::strcmp(mode, "modify"))
		value = status.modify_time;
	else if (0 == std::strcmp(mode, "access"))
		value = status.access_time;
	else if (0 == std::strcmp(mode, "change"))
		value = status.change_time;
	else
	{
		orv_result_set_msg(result, "Invalid second parameter.");
		return METRIC_FAIL;
	}

	orv_result_set_uint(result, static_cast<uint64_t>(value));
	return METRIC_OK;
}

int orv_vfs_file_exists(const orv_item_request& request, orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, 1, result))
		return METRIC_FAIL;

	orv_file_status status;
	int err = 0;

	if (SUCCEED != orv_file_status_get(orv_item_param(request, 0), status, err))
	{
		if (ENOENT != err)
		{
			file_item_status_failed(result, err);
			return METRIC_FAIL;
		}

		orv_result_set_uint(result, 0);
		return METRIC_OK;
	}

	orv_result_set_uint(result, orv_file_type::regular == status.type ? 1 : 0);
	return METRIC_OK;
}
