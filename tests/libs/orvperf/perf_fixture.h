// A performance collector over the fake helper, with a clock and a
// one-second wait that the test drives: no test sleeps.
#ifndef PERF_FIXTURE_H
#define PERF_FIXTURE_H

#include "orvperf.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <string>
#include <vector>

struct perf_test_clock
{
	static inline time_t now = 1000000;
	static inline std::vector<unsigned> sleeps;

	static time_t read() { return now; }
	static void sleep(unsigned ms)
	{
		sleeps.push_back(ms);
		now += ms / 1000;
	}
};

class perf_fixture : public testing::Test
{
protected:
	orv_pdh_fake pdh;

	void SetUp() override
	{
		perf_test_clock::now = 1000000;
		perf_test_clock::sleeps.clear();
		orv_pdh_install(&pdh);
		orv_perf_set_clock(perf_test_clock::read, perf_test_clock::sleep);
		orv_counter_name_cache_clear();
		start();
	}

	void TearDown() override
	{
		release_perf_collector();
		orv_pdh_install(nullptr);
		orv_perf_set_clock(nullptr, nullptr);
		orv_counter_name_cache_clear();
	}

	virtual void start() { ASSERT_EQ(SUCCEED, init_perf_collector()); }

	// One second of the collector thread.
	void tick(int seconds = 1)
	{
		for (int i = 0; i < seconds; i++)
		{
			collect_perfstat();
			perf_test_clock::now++;
		}
	}

	orv_perf_counter* add(const char* path, int interval, const char* name = nullptr)
	{
		std::string error;
		orv_perf_counter* counter = add_perf_counter(name, path, interval, error);
		EXPECT_NE(nullptr, counter) << error;
		return counter;
	}

	// The answer of a counter: its value, or its error text.
	static std::string read(orv_perf_counter* counter, int window)
	{
		double value = 0;
		std::string error;

		if (SUCCEED != get_perf_counter_value(counter, window, value, error))
			return error;

		return std::to_string(value);
	}

	static std::string read_path(const char* path, int window)
	{
		double value = 0;
		std::string error;

		if (SUCCEED != get_perf_counter_value_by_path(path, window, value, error))
			return error;

		return std::to_string(value);
	}
};

inline std::string num(double value)
{
	return std::to_string(value);
}

#endif
