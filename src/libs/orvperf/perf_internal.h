// The collector's state, shared by the files of this library.
#ifndef ORVPERF_PERF_INTERNAL_H
#define ORVPERF_PERF_INTERNAL_H

#include <memory>
#include <vector>

#include "orv_perf_collector.h"
#include "orvsys.h"

struct perf_collector_state
{
	orv_mutex_t lock = ORV_MUTEX_NULL;
	orv_pdh_query query = nullptr;  // none: the collector is not started
	time_t next_readd = 0;
	// Newest last; lookups that want the newest first walk backwards.
	std::vector<std::unique_ptr<orv_perf_counter>> counters;
	int by_path = 0;  // counters added by requests by path
};

perf_collector_state& perf_state();

// The active processors of each processor group as the system reports them
// (per platform).
std::vector<int> orv_cpu_system_groups();

time_t perf_now();
void perf_sleep(unsigned ms);

// Adds a counter under the lock (see add_perf_counter).
orv_perf_counter* perf_add_locked(const char* name, const char* counterpath, int interval, bool by_path,
		std::string& error);
// The average over window of an active counter.
double perf_average(const orv_perf_counter& counter, int window);
// Grows the history of a counter to window values.
void perf_grow(orv_perf_counter& counter, int window);

class perf_lock_guard
{
public:
	perf_lock_guard() { orv_perf_lock(); }
	~perf_lock_guard() { orv_perf_unlock(); }
	perf_lock_guard(const perf_lock_guard&) = delete;
	perf_lock_guard& operator=(const perf_lock_guard&) = delete;
};

#endif
