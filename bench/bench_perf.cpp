// The performance counter collector against the fake helper, 1,000 counters
// with 900 values of history each:
//
//  - sampling: the time one collection of every counter takes, as a share of
//    one core at one collection a second; goal under 1%;
//  - averages: over the full history (running sum, O(1)) and over shorter
//    windows (O(window)), per call through the locked reader;
//  - by path: a read by path against a read by record of the same counter;
//  - waiting: a reader asking by path while a thread collects back to back
//    waits at most about one collection: its 99th percentile against the
//    longest collection seen in the same run, and the most collections that
//    ran from start to end while one request waited;
//  - memory: what the records and their rings hold, and the growth of the
//    process's resident size while they were added.
//
//   bench_perf
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvperf.h"

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr int counters = 1000;
constexpr int history = ORV_PERF_MAX_INTERVAL;
constexpr double goal_core_percent = 1.0;

std::string path_of(int i)
{
	return "\\Process(p" + std::to_string(i) + ")\\" + (0 == i % 2 ? "IO Data Bytes/sec" : "Handle Count");
}

double seconds_since(clock_type::time_point start)
{
	return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Resident size of this process in kB (Linux), 0 when unknown.
long resident_kb()
{
	std::ifstream statm("/proc/self/statm");
	long pages_total = 0, pages_resident = 0;

	if (!(statm >> pages_total >> pages_resident))
		return 0;

	return pages_resident * 4;
}

const char* verdict(bool pass)
{
	return pass ? "PASS" : "MISS";
}

void bench_sampling()
{
	constexpr int rounds = 300;
	std::vector<double> times;

	for (int round = 0; round < rounds; round++)
	{
		const auto start = clock_type::now();
		collect_perfstat();
		times.push_back(seconds_since(start));
	}

	std::sort(times.begin(), times.end());

	double total = 0;
	for (double t : times)
		total += t;

	const double mean = total / rounds;
	const double share = mean * 100.0;  // of one second of one core

	std::printf("sampling: %d counters, %d values each: mean %.3f ms per collection (median %.3f, max %.3f)\n",
			counters, history, mean * 1e3, times[rounds / 2] * 1e3, times.back() * 1e3);
	std::printf("sampling: %.3f%% of one core at one collection a second, goal < %.1f%%: %s\n", share,
			goal_core_percent, verdict(share < goal_core_percent));
}

void bench_averages(const std::vector<orv_perf_counter*>& records)
{
	constexpr int calls = 200000;
	double sink = 0;
	std::string error;

	std::printf("averages: ns per call through the locked reader\n");

	double full_ns = 0, longest_ns = 0;

	for (int window : {history, 1, 60, 300, history - 1})
	{
		const auto start = clock_type::now();

		for (int i = 0; i < calls; i++)
		{
			double value = 0;
			get_perf_counter_value(records[static_cast<std::size_t>(i % counters)], window, value, error);
			sink += value;
		}

		const double ns = seconds_since(start) * 1e9 / calls;
		std::printf("  window %3d: %8.1f ns%s\n", window, ns, history == window ? " (full history: running sum)" : "");

		if (history == window)
			full_ns = ns;
		if (history - 1 == window)
			longest_ns = ns;
	}

	// Summing 899 values costs far more than reading a running sum.
	std::printf("averages: full history %.1f ns vs window %d %.1f ns, ratio %.3f, goal <= 0.1: %s (checksum %.0f)\n",
			full_ns, history - 1, longest_ns, full_ns / longest_ns, verdict(full_ns <= longest_ns * 0.1), sink);
}

// A read by path finds its counter among all the others: against a read by
// record of the same counter, the oldest (the last a newest-first walk of
// the list would meet).
void bench_by_path(const std::vector<orv_perf_counter*>& records)
{
	constexpr int calls = 200000;
	// One hash of the path against none: a few tens of nanoseconds.
	constexpr double goal = 3.0;
	const std::string path = path_of(0);
	double sink = 0;
	std::string error;

	auto start = clock_type::now();

	for (int i = 0; i < calls; i++)
	{
		double value = 0;
		get_perf_counter_value(records[0], history, value, error);
		sink += value;
	}

	const double by_record = seconds_since(start) * 1e9 / calls;

	start = clock_type::now();

	for (int i = 0; i < calls; i++)
	{
		double value = 0;
		get_perf_counter_value_by_path(path.c_str(), history, value, error);
		sink += value;
	}

	const double by_path = seconds_since(start) * 1e9 / calls;

	std::printf("by path: %.1f ns vs by record %.1f ns among %d counters, ratio %.2f, goal <= %.0f: %s (checksum %.0f)\n",
			by_path, by_record, counters, by_path / by_record, goal, verdict(by_path <= by_record * goal), sink);
}

void bench_waiting()
{
	std::atomic<bool> stop{false};
	std::atomic<double> longest_collection{0};
	// When each collection started and ended, to count the collections that
	// ran whole while a reader waited.
	std::vector<std::pair<clock_type::time_point, clock_type::time_point>> collections;

	collections.reserve(1 << 20);

	std::thread collector([&] {
		while (!stop.load() && collections.size() < collections.capacity())
		{
			const auto start = clock_type::now();
			collect_perfstat();
			const auto end = clock_type::now();
			const double t = std::chrono::duration<double>(end - start).count();

			collections.emplace_back(start, end);

			if (t > longest_collection.load())
				longest_collection.store(t);
		}
	});

	std::vector<double> waits;
	std::vector<std::pair<clock_type::time_point, clock_type::time_point>> requests;
	const auto until = clock_type::now() + std::chrono::seconds(3);
	const std::string path = path_of(7);

	while (clock_type::now() < until)
	{
		double value = 0;
		std::string error;
		const auto start = clock_type::now();

		get_perf_counter_value_by_path(path.c_str(), history, value, error);
		const auto end = clock_type::now();
		waits.push_back(std::chrono::duration<double>(end - start).count());
		requests.emplace_back(start, end);
	}

	stop.store(true);
	collector.join();

	// Both lists are in time order: one sweep finds, for each request, the
	// collections that started after it and ended before its answer. A
	// reader served in turn sees at most one: the collection that was about
	// to take the lock when the reader came.
	std::vector<std::size_t> whole;
	std::size_t first = 0;

	for (const auto& request : requests)
	{
		while (first < collections.size() && collections[first].first < request.first)
			first++;

		std::size_t n = 0;

		for (std::size_t c = first; c < collections.size() && collections[c].second <= request.second; c++)
			n++;

		whole.push_back(n);
	}

	std::sort(whole.begin(), whole.end());

	const std::size_t whole_p999 = whole[whole.size() * 999 / 1000], most = whole.back();
	std::size_t over_one = 0;

	for (std::size_t n : whole)
		over_one += 1 < n;

	std::sort(waits.begin(), waits.end());

	const double p99 = waits[waits.size() * 99 / 100];
	const double longest = longest_collection.load();

	std::printf("waiting: %zu requests during back-to-back collections: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
			waits.size(), waits[waits.size() / 2] * 1e3, p99 * 1e3, waits.back() * 1e3);
	std::printf("waiting: p99 %.3f ms vs longest collection %.3f ms, ratio %.2f, goal <= 1: %s\n", p99 * 1e3,
			longest * 1e3, p99 / longest, verdict(p99 <= longest));
	// A reader that the system preempts before it asks for the lock sees
	// collections pass that it never waited for: the percentile, not the
	// single worst request, is the figure.
	std::printf("waiting: whole collections during one request: p99.9 %zu, max %zu; %zu of %zu requests saw more"
			" than one; goal p99.9 <= 1: %s\n",
			whole_p999, most, over_one, whole.size(), verdict(whole_p999 <= 1));
	std::printf("waiting: longest request %.3f ms vs longest collection %.3f ms, ratio %.2f\n", waits.back() * 1e3,
			longest * 1e3, waits.back() / longest);
}
}  // namespace

int main()
{
	orv_pdh_fake pdh;

	for (int i = 0; i < counters; i++)
	{
		// Half are rates, half instant values; all change every second.
		std::vector<int64_t> values;
		for (int v = 0; v < 64; v++)
			values.push_back(0 == i % 2 ? int64_t{v} * (v + i) : v % 7 + i);
		pdh.add_path_values(path_of(i), values, 0 == i % 2);
	}

	orv_pdh_install(&pdh);

	if (std::string error; SUCCEED != perf_collector_create_lock(error) || SUCCEED != init_perf_collector())
	{
		std::fprintf(stderr, "ERROR: the collector did not start\n");
		return 1;
	}

	const long rss_before = resident_kb();
	std::vector<orv_perf_counter*> records;
	std::string error;

	for (int i = 0; i < counters; i++)
	{
		orv_perf_counter* record = add_perf_counter(nullptr, path_of(i).c_str(), history, error);

		if (nullptr == record)
		{
			std::fprintf(stderr, "ERROR: cannot add %s: %s\n", path_of(i).c_str(), error.c_str());
			return 1;
		}

		records.push_back(record);
	}

	// Fill every ring, so that sampling overwrites the oldest values.
	for (int i = 0; i < history + 1; i++)
		collect_perfstat();

	std::size_t held = 0;
	for (const orv_perf_counter* record : records)
	{
		if (orv_perf_state::active != record->state || history != record->ring.count())
		{
			std::fprintf(stderr, "ERROR: %s is not collecting\n", record->counterpath.c_str());
			return 1;
		}

		held += sizeof(*record) + record->ring.memory() + record->counterpath.capacity();
	}

	std::printf("memory: %d counters of %d values hold %.2f MB (%.1f kB each); resident size grew by %.2f MB\n",
			counters, history, held / 1048576.0, held / 1024.0 / counters, (resident_kb() - rss_before) / 1024.0);

	bench_sampling();
	bench_averages(records);
	bench_by_path(records);
	bench_waiting();

	release_perf_collector();
	orv_pdh_install(nullptr);
	return 0;
}
