// The CPU statistics of the collector thread: a processor-time counter for
// all processors and one per processor, and the processor queue length, each
// with 15 minutes of history. Included by orvperf.h.
#ifndef ORV_CPU_COLLECTOR_H
#define ORV_CPU_COLLECTOR_H

#include <string>
#include <vector>

// History of the CPU counters, in one-second values.
constexpr int ORV_CPU_HISTORY = 900;

// The CPU state shown by discovery.
constexpr int ORV_CPU_ONLINE = 0, ORV_CPU_OFFLINE = 1, ORV_CPU_UNKNOWN = 2;

// The active logical processors of each processor group, in group order.
// The system gathers processors in groups of at most 64: a host with more
// has several, and a host with 64 or fewer has one.
std::vector<int> orv_cpu_groups();
// Replaces the system's answer of orv_cpu_groups() (tests); nullptr
// restores it.
void orv_cpu_set_groups_source(std::vector<int> (*source)());
// The number of logical processors of all groups.
int orv_cpu_count();

// Allocates the collector data, no counters, with the processor count.
void init_collector_data();
void free_collector_data();

// Adds the CPU counters to the performance collector; FAIL when the set-up
// stopped early (the counters added so far stay until free_cpu_collector).
int init_cpu_collector();
// Removes the CPU counters from the performance collector.
void free_cpu_collector();

// True once every CPU counter is in place.
bool cpu_collector_started();
// The number of processors the collector watches.
int cpu_collector_cpu_count();

// The average utilisation of processor cpu (-1: all of them) over window
// seconds; FAIL with the collector's text (possibly empty).
int get_cpu_util(int cpu, int window, double& value, std::string& error);
// The average processor queue length over window seconds.
int get_cpu_load(int window, double& value, std::string& error);
// The state of each processor's counter, in processor order; FAIL when the
// collector is not started.
int get_cpu_states(std::vector<int>& states);

#endif
