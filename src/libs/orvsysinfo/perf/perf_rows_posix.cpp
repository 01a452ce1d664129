// The native build has no performance counters, so none of these items.
#include "orvsysinfo.h"

std::span<const orv_metric_row> orv_perf_metric_rows()
{
	return {};
}
