// The collector's state, shared by the files of this library.
#ifndef ORVPERF_PERF_INTERNAL_H
#define ORVPERF_PERF_INTERNAL_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "orv_perf_collector.h"
#include "orvsys.h"

// The turns of the collector's lock. The collector samples back to back
// under the lock; with a plain mutex the collector takes it again before a
// woken reader has run, and the reader can wait for many collections. Here
// each thread takes a ticket and the lock goes to the tickets in order, so a
// reader waits for at most the collection in progress.
struct perf_lock_turns
{
	std::mutex guard;
	std::condition_variable turn;
	uint64_t next = 0;     // the ticket of the next thread to come
	uint64_t serving = 0;  // the ticket that holds the lock
	std::thread::id owner;
	int depth = 0;         // nested takes by the owner
	int waiting = 0;
};

struct perf_collector_state
{
	orv_mutex_t lock = ORV_MUTEX_NULL;
	perf_lock_turns turns;
	orv_pdh_query query = nullptr;  // none: the collector is not started
	time_t next_readd = 0;
	// Newest last; lookups that want the newest first walk backwards.
	std::vector<std::unique_ptr<orv_perf_counter>> counters;
	// The unnamed counters of each path, newest last: reads by path look
	// here instead of comparing the path of every counter.
	std::unordered_map<std::string, std::vector<orv_perf_counter*>> unnamed_by_path;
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
