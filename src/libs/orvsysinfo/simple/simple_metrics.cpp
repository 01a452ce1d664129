// Simple checks of network services. Rows are data, in table order; the list
// is empty until the service checks are built.
#include "orvsysinfo.h"

std::span<const orv_metric_row> orv_simple_metric_rows()
{
	return {};
}
