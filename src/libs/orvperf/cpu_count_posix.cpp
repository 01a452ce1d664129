// Processors of the native host.
#include "orv_cpu_collector.h"

#include <unistd.h>

int orv_cpu_count()
{
	const long count = sysconf(_SC_NPROCESSORS_ONLN);
	return 0 < count ? static_cast<int>(count) : 0;
}
