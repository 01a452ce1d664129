// Processors of the native host: one group of all of them.
#include "perf_internal.h"

#include <unistd.h>

std::vector<int> orv_cpu_system_groups()
{
	const long count = sysconf(_SC_NPROCESSORS_ONLN);
	return {0 < count ? static_cast<int>(count) : 0};
}
