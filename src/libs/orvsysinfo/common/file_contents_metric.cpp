// vfs.file.contents: a whole (small) file as UTF-8 text.
#include "file_metrics.h"

#include "file_item_util.h"
#include "file_status.h"
#include "item_checks.h"

namespace
{
// Returns a small file as one text value, converted to UTF-8 from the encoding in the second
// parameter. The size is checked before opening, then the file is read line by line and joined.
// The time budget is checked between the steps and for each line, and a failure discards what was
// read.
constexpr const char* too_large = "File is too large for this check.";
}  // namespace

int orv_vfs_file_contents(const orv_item_request& request, orv_metric_result& result)
{
	file_item_budget budget;

	if (SUCCEED != orv_check_first_param(request, 2, result))
		return METRIC_FAIL;

	const char* path = orv_item_param(request, 0);
	orv_file_status status;
	int err = 0;

	if (SUCCEED != orv_file_status_get(path, status, err))
	{
		file_item_status_failed(result, err);
		return METRIC_FAIL;
	}

	if (budget.exceeded(result))
		return METRIC_FAIL;

	if (static_cast<int64_t>(ORV_FILE_LINE_MAX) < status.size)
	{
		orv_result_set_msg(result, too_large);
		return METRIC_FAIL;
	}

	file_item_fd file;

	if (SUCCEED != file.open(path, result))
		return METRIC_FAIL;

	if (budget.exceeded(result))
		return METRIC_FAIL;

	file_line_reader reader(file.get(), file_item_encoding(request, 1));
	std::string contents;
	uint64_t total = 0;
	int64_t length;

	while (0 < (length = reader.next()))
	{
		if (budget.exceeded(result))
			return METRIC_FAIL;

		// The file may have grown since its size was taken.
		total += static_cast<uint64_t>(length);

		if (ORV_FILE_LINE_MAX < total)
		{
			orv_result_set_msg(result, too_large);
			return METRIC_FAIL;
		}

		contents += reader.utf8(length);
	}

	if (0 > length)
	{
		orv_result_set_msg(result, "Cannot read from file.");
		return METRIC_FAIL;
	}

	orv_strip_right(contents, "\r\n");
	orv_result_set_text(result, contents);
	return METRIC_OK;
}
