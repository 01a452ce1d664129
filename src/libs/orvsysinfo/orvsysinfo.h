// Item framework of the agent: item key parsing, the metric table and its
// dispatcher, aliases, user parameters, results and the built-in metrics.
#ifndef ORVSYSINFO_H
#define ORVSYSINFO_H

#include "orvcommon.h"

#include "orv_item_key.h"
#include "orv_metric_result.h"
#include "orv_metrics.h"
#include "orv_perf_metrics.h"

#endif
