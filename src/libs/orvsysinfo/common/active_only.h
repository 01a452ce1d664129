// Private to orvsysinfo: the handler of the items that only the active checks
// can answer (log files and event logs).
#ifndef ORV_ACTIVE_ONLY_H
#define ORV_ACTIVE_ONLY_H

#include "orvsysinfo.h"

int orv_active_only_metric(const orv_item_request& request, orv_metric_result& result);

#endif
