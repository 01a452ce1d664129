// vm.memory.size, vm.vmemory.size and system.swap.size from the memory status.
#include "../facilities.h"
#include "../item_util.h"
#include "../windows_items.h"

namespace
{

constexpr char NO_SYSTEM_INFO[] = "Cannot obtain system information.";

// Reads the status for the three items below. A build without a memory source and a failed call
// end in the same message, and the source's own error text is dropped. The message is already set
// on failure, so the callers just return METRIC_FAIL.
int read_status(orv_memory_status& status, orv_metric_result& result)
{
	orv_memory_source* source = orv_winsys().memory;
	std::string error;

	if (nullptr == source || SUCCEED != source->status(status, error))
		return orv_metric_fail(result, NO_SYSTEM_INFO);

	return METRIC_OK;
}

}  // namespace

int orv_vm_memory_size(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 1)
		return orv_metric_fail(result, "Too many parameters.");

	const std::string_view mode = orv_param_text(request, 0);

	// The cache size comes from a separate call, so this mode is answered before the memory status
	// is read and does not depend on it.
	if ("cached" == mode)
	{
		orv_memory_source* source = orv_winsys().memory;
		orv_performance_info info;
		std::string error;

		if (nullptr == source || SUCCEED != source->performance(info, error))
			return orv_metric_fail(result, NO_SYSTEM_INFO);

		// The source counts pages, the item answers bytes: 1000 pages of 4096 bytes give 4096000.
		orv_result_set_uint(result, info.system_cache_pages * info.page_size);
		return METRIC_OK;
	}

	orv_memory_status status;

	if (METRIC_OK != read_status(status, result))
		return METRIC_FAIL;

	const uint64_t total = status.total_phys, available = status.avail_phys;

	// The mode is judged after the status was read, so a failed read is reported ahead of a bad
	// mode. A percentage mode with a zero total ends in the last branch.
	if (mode.empty() || "total" == mode)
		orv_result_set_uint(result, total);
	else if ("free" == mode || "available" == mode)
		orv_result_set_uint(result, available);
	else if ("used" == mode)
		orv_result_set_uint(result, total - available);
	else if ("pused" == mode && 0 != total)
		return orv_set_percentage(result, total - available, total);
	else if ("pavailable" == mode && 0 != total)
		return orv_set_percentage(result, available, total);
	else
		return orv_metric_fail(result, "Invalid first parameter.");

	return METRIC_OK;
}

int orv_vm_vmemory_size(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 1)
		return orv_metric_fail(result, "Too many parameters.");

	const std::string_view mode = orv_param_text(request, 0);

	// Checked before the status is read, so a bad mode gets its own message even when the system
	// gives no answer. It also lets the last branch below stand for pused without a test.
	if (!mode.empty() && "total" != mode && "used" != mode && "available" != mode && "pavailable" != mode &&
			"pused" != mode)
	{
		return orv_metric_fail(result, "Invalid first parameter.");
	}

	orv_memory_status status;

	if (METRIC_OK != read_status(status, result))
		return METRIC_FAIL;

	const uint64_t total = status.total_pagefile, available = status.avail_pagefile;

	if (mode.empty() || "total" == mode)
		orv_result_set_uint(result, total);
	else if ("used" == mode)
		orv_result_set_uint(result, total - available);
	else if ("available" == mode)
		orv_result_set_uint(result, available);
	else if ("pavailable" == mode)
		return orv_set_percentage(result, available, total);
	else
		return orv_set_percentage(result, total - available, total);

	return METRIC_OK;
}

int orv_system_swap_size(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 2)
		return orv_metric_fail(result, "Too many parameters.");

	const std::string_view device = orv_param_text(request, 0);

	if (!device.empty() && "all" != device)
		return orv_metric_fail(result, "Invalid first parameter.");

	const std::string_view mode = orv_param_text(request, 1);

	if (!mode.empty() && "total" != mode && "free" != mode && "used" != mode && "pfree" != mode)
		return orv_metric_fail(result, "Invalid second parameter.");

	orv_memory_status status;

	if (METRIC_OK != read_status(status, result))
		return METRIC_FAIL;

	// The page file also backs physical memory: swap is what lies beyond it.
	const uint64_t total =
			status.total_pagefile > status.total_phys ? status.total_pagefile - status.total_phys : 0;
	// Both differences stop at zero, because an unsigned subtraction below zero would wrap to a
	// huge size.
	uint64_t free = status.avail_pagefile > status.avail_phys ? status.avail_pagefile - status.avail_phys : 0;

	// The two available figures vary separately, so free can come out above total. With a page
	// file total of 12 and 8 physical, total is 4; with 9 and 3 available, free is 6 and is cut to
	// 4. Without the cut, used would wrap.
	if (free > total)
		free = total;

	// Without swap the three sizes answer 0, while pfree fails inside orv_set_percentage.
	if (mode.empty() || "total" == mode)
		orv_result_set_uint(result, total);
	else if ("free" == mode)
		orv_result_set_uint(result, free);
	else if ("used" == mode)
		orv_result_set_uint(result, total - free);
	else
		return orv_set_percentage(result, free, total);

	return METRIC_OK;
}
