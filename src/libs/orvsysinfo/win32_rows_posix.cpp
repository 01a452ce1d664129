// The native build has none of the Windows-only items.
#include "orvsysinfo.h"

std::span<const orv_metric_row> orv_win32_metric_rows()
{
	return {};
}
