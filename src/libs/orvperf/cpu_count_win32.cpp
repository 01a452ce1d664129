// Processors of the Windows host.
#include "perf_internal.h"

#include "orv_win32_functions.h"

#include <algorithm>

std::vector<int> orv_cpu_system_groups()
{
	const orv_win32_functions& f = orv_win32();

	// The processor count of the system information record is that of the
	// calling thread's group alone; the group functions (Windows 7 and later)
	// count every group. Their sum is what GetActiveProcessorCount gives for
	// ALL_PROCESSOR_GROUPS.
	if (nullptr != f.GetActiveProcessorGroupCount && nullptr != f.GetActiveProcessorCount)
	{
		std::vector<int> groups;
		const WORD count = f.GetActiveProcessorGroupCount();

		for (WORD group = 0; group < count; group++)
			groups.push_back(static_cast<int>(f.GetActiveProcessorCount(group)));

		// 0 is the failure value of both calls.
		if (!groups.empty() && std::find(groups.begin(), groups.end(), 0) == groups.end())
			return groups;
	}

	SYSTEM_INFO info;
	GetSystemInfo(&info);
	return {static_cast<int>(info.dwNumberOfProcessors)};
}
