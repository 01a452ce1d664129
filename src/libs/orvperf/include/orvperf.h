// Performance counters: the interface to the system's performance data
// helper and its fake, counter paths and localised names, the process-wide
// collector that keeps a ring of values per counter, and the CPU counters
// that the collector thread sets up.
//
// Errors: SUCCEED/FAIL, with the reason in a std::string& out-parameter
// where the caller needs it; failures of the system's helper are logged
// where they happen. Nothing here ends the process.
#ifndef ORVPERF_H
#define ORVPERF_H

#include "orvcommon.h"

#include "orv_pdh.h"
#include "orv_perf_ring.h"
#include "orv_perf_collector.h"
#include "orv_cpu_collector.h"

#endif
