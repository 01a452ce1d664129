// Private to orvsysinfo: the remote-command item.
#ifndef ORV_SYSTEM_RUN_H
#define ORV_SYSTEM_RUN_H

#include "orvsysinfo.h"

// system.run[command,<mode>]: mode "wait" (or absent or empty) gives the
// command's output as text, "nowait" starts it and gives 1. Whether remote
// requests may run it at all is the dispatcher's decision.
int orv_system_run(const orv_item_request& request, orv_metric_result& result);

#endif
