// Item framework of the agent: item key parsing, the metric table and its
// dispatcher, aliases, user parameters, results and the built-in metrics.
//
// Errors: SUCCEED/FAIL with the whole message in a std::string&
// out-parameter. The loaders of the configuration's lists stop at the first
// bad value; logging it and ending the program is the caller's choice.
// Handlers answer through their result record.
//
// In the library's folder, windows_items/ holds the portable logic of the
// Windows items, which asks the system through the facilities that tests
// fake; win32/ holds what is built only for Windows: the rows that list those
// items and the performance counters' rows.
#ifndef ORVSYSINFO_H
#define ORVSYSINFO_H

#include "orvcommon.h"

#include "orv_item_key.h"
#include "orv_metric_result.h"
#include "orv_metrics.h"
#include "orv_perf_metrics.h"

#endif
