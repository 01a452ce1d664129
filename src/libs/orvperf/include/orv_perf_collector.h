// The process-wide performance counter collector: one query for every
// counter anyone asked for, sampled once a second by the collector thread,
// each counter with its ring of values. Every operation on the list takes
// the lock "ORV_MUTEX_PERFSTAT". Also the path helpers: building and checking
// counter paths, and localised names by index with a per-thread cache.
// Included by orvperf.h.
#ifndef ORV_PERF_COLLECTOR_H
#define ORV_PERF_COLLECTOR_H

#include <ctime>
#include <optional>
#include <string>

#include "orv_pdh.h"
#include "orv_perf_ring.h"

// History length limits of a counter, in one-second values.
constexpr int ORV_PERF_MAX_INTERVAL = 900;
// Inactive counters are added again this often, in seconds.
constexpr int ORV_PERF_READD_SECONDS = 600;
// Counters that requests by path may add; a peer must not be able to grow
// the agent without bound.
constexpr int ORV_PERF_MAX_BY_PATH = 500;
// Counter paths are at most this long, in bytes with the NUL.
constexpr std::size_t ORV_PERF_PATH_SIZE = 2048;

enum class orv_perf_state
{
	inactive = 0,
	added = 1,    // no sample yet
	waiting = 2,  // waiting for a second sample
	active = 3,   // has values
};

// One counter of the collector. Records are owned by the collector; a
// reference stays valid until the record is dropped or the collector is
// released.
struct orv_perf_counter
{
	orv_perf_counter(std::optional<std::string> name_, std::string path_, int interval_)
		: name(std::move(name_)), counterpath(std::move(path_)), interval(interval_), ring(interval_)
	{
	}

	std::optional<std::string> name;  // the PerfCounter name; none for other counters
	std::string counterpath;          // UTF-8
	int interval;                     // history length
	orv_perf_state state = orv_perf_state::inactive;
	orv_pdh_counter handle = nullptr;
	orv_pdh_raw raw[2];
	int older = 0;         // which raw record receives the next sample
	bool by_path = false;  // added by a request by path (counts against the cap)
	orv_perf_ring ring;
};

// Replaces the clock and the one-second wait of the one-shot value (tests
// drive both); nullptr restores the system's.
void orv_perf_set_clock(time_t (*now)(), void (*sleep_ms)(unsigned));

// Creates the lock of a collector that several threads use; call it before
// init_perf_collector(). FAIL with "cannot create mutex for performance
// counters" in error. Without it, locking does nothing.
int perf_collector_create_lock(std::string& error);
// Opens the query. FAIL where there is nothing to collect or the query
// cannot be opened (logged).
int init_perf_collector();
// Removes every counter, closes the query, frees the list and the lock.
void release_perf_collector();
bool perf_collector_started();

// Adds a counter, or finds the one already there: a named counter by its
// name, an unnamed one by path and interval among the unnamed ones. A
// counter whose instance does not exist yet is accepted. Null with the error.
orv_perf_counter* add_perf_counter(const char* name, const char* counterpath, int interval, std::string& error);
// Unlinks the counter, removes it from the query and frees it.
void drop_perf_counter(orv_perf_counter* counter);
// Samples every counter once; called once a second by the collector thread.
void collect_perfstat();

int get_perf_counter_value(orv_perf_counter* counter, int interval, double& value, std::string& error);
int get_perf_counter_value_by_name(const char* name, double& value, std::string& error);
int get_perf_counter_value_by_path(const char* counterpath, int interval, double& value, std::string& error);
// A one-shot value from a private query, outside the collector; the
// helper's status.
orv_pdh_status compute_counter_value(const char* counterpath, double& value);

// The collector's lock, for readers that look at several records at once.
// Recursive. Threads get it in the order they asked for it, so a reader
// waits for at most the collection in progress.
void orv_perf_lock();
void orv_perf_unlock();
// The threads waiting for the lock now.
int orv_perf_lock_waiting();

// Counter path helpers.

// The parts of a counter path "[\\machine]\object[(instance)]\counter".
struct orv_counter_path_elements
{
	std::string machine;   // without the leading backslashes; empty for this one
	std::string object;
	std::string instance;  // as written between the brackets (parent/instance#index)
	bool has_instance = false;
	std::string counter;
};

// Splits path; FAIL when it is not a counter path.
int orv_parse_counter_path(const std::string& path, orv_counter_path_elements& elements);
// Builds the path of the elements into out (at most 2047 bytes); FAIL when
// it would be longer.
int make_counter_path(const orv_counter_path_elements& elements, std::string& out);
// Checks path and replaces an object or counter given by its index (decimal
// digits only) by its localised name. FAIL when the path cannot be parsed or
// rebuilt.
int check_counter_path(std::string& counterpath);
// The localised name of index, looked up once per thread;
// "UnknownPerformanceCounter" when the lookup fails (not cached).
std::string get_counter_name(unsigned index);
// Empties the calling thread's name cache.
void orv_counter_name_cache_clear();

#endif
