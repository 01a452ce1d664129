// Items that read the performance counter collector: the CPU items, the
// counters by path and by PerfCounter name, uptime and users, and the loader
// of PerfCounter definitions. Included by orvsysinfo.h.
#ifndef ORV_PERF_METRICS_H
#define ORV_PERF_METRICS_H

#include <span>
#include <string>
#include <vector>

#include "orv_item_key.h"
#include "orv_metric_result.h"
#include "orv_metrics.h"

int system_cpu_util(const orv_item_request& request, orv_metric_result& result);
int system_cpu_load(const orv_item_request& request, orv_metric_result& result);
int system_cpu_num(const orv_item_request& request, orv_metric_result& result);
int system_cpu_discovery(const orv_item_request& request, orv_metric_result& result);
int system_uptime(const orv_item_request& request, orv_metric_result& result);
int system_users_num(const orv_item_request& request, orv_metric_result& result);
int perf_counter_metric(const orv_item_request& request, orv_metric_result& result);
int user_perf_counter_metric(const orv_item_request& request, orv_metric_result& result);

// The rows of these items (Windows build only; empty on the native one).
std::span<const orv_metric_row> orv_perf_metric_rows();

// Applies the PerfCounter values ("name,\"counter path\",interval": the
// counter and its alias) in order and stops at the first bad one:
// FAIL with "cannot add performance counter \"%s\": %s" in error, or with the
// alias message when the name is taken by an alias.
int orv_perf_counters_load(const std::vector<std::string>& values, std::string& error);

#endif
