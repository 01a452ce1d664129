// Localised names of counter indexes, with a cache per thread.
#include "orv_perf_collector.h"

#include <map>

#include "orvlog.h"

namespace
{
// Resolves a performance-name index to its localised text through the helper in use and remembers
// successful lookups. The map is per thread, so it is read and filled without a lock.
thread_local std::map<unsigned, std::string> name_cache;
}  // namespace

std::string get_counter_name(unsigned index)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() pdhIndex:%u", __func__, index);

	auto cached = name_cache.find(index);

	if (name_cache.end() != cached)
		return cached->second;

	orv_pdh& pdh = orv_pdh_api();
	std::string name;
	const orv_pdh_status status = pdh.lookup_name(index, name);

	if (0 != status)
	{
		orv_log(LOG_LEVEL_ERR, "PdhLookupPerfNameByIndex() failed: %s", pdh.error_text(status).c_str());
		orv_log(LOG_LEVEL_DEBUG, "End of %s():FAIL", __func__);
		return "UnknownPerformanceCounter";
	}

	// A failed index returns before this point, so the next call asks the helper again.
	name_cache.emplace(index, name);
	orv_log(LOG_LEVEL_DEBUG, "End of %s():SUCCEED", __func__);
	return name;
}

void orv_counter_name_cache_clear()
{
	name_cache.clear();
}
