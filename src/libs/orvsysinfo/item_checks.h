// Private to orvsysinfo: the parameter checks that open many items.
#ifndef ORV_ITEM_CHECKS_H
#define ORV_ITEM_CHECKS_H

#include "orvsysinfo.h"

// The opening checks of an item whose first parameter names what it looks at
// (a file, a service, a process, an interface, a counter path, a command):
// at most max_params parameters ("Too many parameters."), then a first
// parameter that is given and not empty ("Invalid first parameter."), in that
// order. SUCCEED, or FAIL with the message set in result; the handler returns
// its own failure code.
int orv_check_first_param(const orv_item_request& request, int max_params, orv_metric_result& result);

#endif
