// Memory status and performance information from the system.
#include "../win32_sources.h"

#include "orv_win32_functions.h"
#include "orvlog.h"

namespace
{

class win32_memory : public orv_memory_source
{
public:
	int status(orv_memory_status& status, std::string& error) override
	{
		// The pointer is null where the system lacks the call. Once it is present, its failure is
		// final: the older call is not tried.
		if (const auto extended = orv_win32().GlobalMemoryStatusEx)
		{
			MEMORYSTATUSEX ms{};
			// The system checks this length to know the structure, so it must be set before the
			// call.
			ms.dwLength = sizeof(ms);

			if (0 == extended(&ms))
			{
				error = orv_system_error_text(GetLastError());
				return FAIL;
			}

			status = {ms.ullTotalPhys, ms.ullAvailPhys, ms.ullTotalPageFile, ms.ullAvailPageFile};
			return SUCCEED;
		}

		// The older call reports no failure, so this path has nothing to check.
		MEMORYSTATUS ms{};
		ms.dwLength = sizeof(ms);
		GlobalMemoryStatus(&ms);
		status = {ms.dwTotalPhys, ms.dwAvailPhys, ms.dwTotalPageFile, ms.dwAvailPageFile};
		return SUCCEED;
	}

	int performance(orv_performance_info& info, std::string& error) override
	{
		const auto get = orv_win32().GetPerformanceInfo;
		PERFORMANCE_INFORMATION pi{};

		if (nullptr == get)
		{
			error = "GetPerformanceInfo() is not available";
			return FAIL;
		}

		if (0 == get(&pi, sizeof(pi)))
		{
			error = orv_system_error_text(GetLastError());
			return FAIL;
		}

		// SystemCache is a count of pages, so PageSize must travel with it.
		info = {pi.SystemCache, pi.PageSize};
		return SUCCEED;
	}
};

}  // namespace

orv_memory_source& orv_win32_memory_source()
{
	// Built on first use and shared by later callers; the class keeps no state between calls.
	static win32_memory source;
	return source;
}
