#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "clock_internal.h"
#include "orvcommon.h"

namespace
{
// Returns false for equal times. std::sort needs that from its comparison, and the thread test
// relies on it to expose duplicates.
bool before(orv_timespec a, orv_timespec b)
{
	return a.sec < b.sec || (a.sec == b.sec && a.ns < b.ns);
}

TEST(clock, repeated_readings_within_one_tick)
{
	struct step
	{
		orv_timespec raw;
		orv_timespec result;
	};

	// Rows share one sequence, so their order matters: a result depends on what the rows above
	// returned. Raw {102, 1} gives {102, 2} because {102, 1} was already handed out.
	const step steps[] = {
			{{100, 5}, {100, 5}},
			{{100, 5}, {100, 6}},
			{{100, 5}, {100, 7}},
			{{100, 10}, {100, 10}},
			{{100, 10}, {100, 11}},
			// The repeat count carries into the seconds.
			{{101, 999999999}, {101, 999999999}},
			{{101, 999999999}, {102, 0}},
			{{101, 999999999}, {102, 1}},
			// More calls than nanoseconds in one tick: the next tick must not
			// come out at or below what was already returned.
			{{102, 1}, {102, 2}},
			{{102, 1}, {102, 3}},
			{{102, 9}, {102, 9}},
			// A source that steps back (the wall clock) still gives later results.
			{{50, 0}, {102, 10}},
			{{50, 0}, {102, 11}},
			{{103, 0}, {103, 0}},
	};

	orv_clock_sequence sequence;

	for (const step& s : steps)
	{
		orv_timespec result = sequence.next(s.raw);

		EXPECT_EQ(s.result.sec, result.sec) << s.raw.sec << "." << s.raw.ns;
		EXPECT_EQ(s.result.ns, result.ns) << s.raw.sec << "." << s.raw.ns;
	}
}

TEST(clock, strictly_increasing_across_threads)
{
	constexpr int calls = 20000;
	// Sized up front, so the threads only overwrite elements of their own vector and need no lock.
	std::vector<orv_timespec> first(calls), second(calls);
	auto collect = [](std::vector<orv_timespec>& out)
	{
		for (orv_timespec& ts : out)
			ts = orv_clock_now();
	};

	std::thread other(collect, std::ref(second));

	collect(first);
	other.join();

	for (const std::vector<orv_timespec>* readings : {&first, &second})
	{
		for (size_t i = 1; i < readings->size(); i++)
			ASSERT_TRUE(before((*readings)[i - 1], (*readings)[i])) << i;

		for (const orv_timespec& ts : *readings)
			ASSERT_TRUE(0 <= ts.ns && 1000000000 > ts.ns);
	}

	std::vector<orv_timespec> all = first;

	all.insert(all.end(), second.begin(), second.end());
	// Sorting puts equal values side by side, so comparing neighbours is enough to find a
	// duplicate across both threads.
	std::sort(all.begin(), all.end(), before);

	for (size_t i = 1; i < all.size(); i++)
		ASSERT_TRUE(before(all[i - 1], all[i])) << "two calls returned the same value";
}

TEST(clock, anchored_to_the_wall_clock)
{
	// Not a timing check: the counter alone counts from an arbitrary start
	// (boot), so this fails unless the first reading anchors it to 1970.
	int64_t wall = static_cast<int64_t>(std::time(nullptr));

	EXPECT_GT(60, std::llabs(orv_clock_now().sec - wall));
	// NTP seconds count from 1900; the subtraction moves them to the 1970 scale of time().
	EXPECT_GT(60.0, std::abs(orv_clock_ntp_seconds() - 2208988800.0 - static_cast<double>(wall)));
}

// The clock of time limits and deadlines counts seconds, never steps back in
// any thread, and reads the same counter in every thread.
TEST(clock, elapsed_seconds_follow_the_steady_clock_in_every_thread)
{
	using steady = std::chrono::steady_clock;
	constexpr auto span = std::chrono::milliseconds(30);
	// The two clocks' own resolutions.
	constexpr double slack = 0.0002;
	struct measured
	{
		double counted = 0, shortest = 0, longest = 0;
		bool monotonic = true;
	};
	auto follow = [&](measured& m)
	{
		// Each reading of the counter lies between two steady readings, so
		// whatever stops the thread in between, the interval it counts lies
		// between the inner and the outer steady interval.
		const steady::time_point outer_start = steady::now();
		const double first = orv_clock_elapsed_seconds();
		const steady::time_point inner_start = steady::now();
		double last = first;

		while (steady::now() - inner_start < span)
		{
			const double now = orv_clock_elapsed_seconds();

			m.monotonic = m.monotonic && now >= last;
			last = now;
		}

		const steady::time_point inner_end = steady::now();

		m.counted = orv_clock_elapsed_seconds() - first;
		m.longest = std::chrono::duration<double>(steady::now() - outer_start).count();
		m.shortest = std::chrono::duration<double>(inner_end - inner_start).count();
	};
	measured m[2];
	const double before_threads = orv_clock_elapsed_seconds();

	std::thread other(follow, std::ref(m[1]));

	follow(m[0]);
	other.join();

	for (int i = 0; i < 2; i++)
	{
		EXPECT_TRUE(m[i].monotonic) << i;
		EXPECT_LE(m[i].shortest - slack, m[i].counted) << i;
		EXPECT_GE(m[i].longest + slack, m[i].counted) << i;
	}

	// One counter for all threads: what another thread counted lies within
	// two readings of this one.
	EXPECT_LE(before_threads + m[1].counted, orv_clock_elapsed_seconds());
}

TEST(clock, utc_offset_from_broken_down_times)
{
	auto tm_of = [](int year, int yday, int hour, int min)
	{
		struct tm t = {};

		// tm_year counts from 1900, so 2024 is stored as 124. The month and day of month stay
		// zero, so the offset has to come from tm_yday.
		t.tm_year = year - 1900;
		t.tm_yday = yday;
		t.tm_hour = hour;
		t.tm_min = min;

		return t;
	};

	struct offset_case
	{
		struct tm local;
		struct tm utc;
		int64_t offset;
	};

	// Second row: local time is day 9 at 22:00 and UTC is day 10 at 03:30. One day back is -24 h,
	// the clock times differ by +18.5 h, and the sum is -5.5 h.
	const offset_case cases[] = {
			{tm_of(2024, 10, 15, 30), tm_of(2024, 10, 12, 30), 3 * 3600},
			{tm_of(2024, 9, 22, 0), tm_of(2024, 10, 3, 30), -(5 * 3600 + 30 * 60)},
			{tm_of(2024, 100, 5, 45), tm_of(2024, 100, 0, 0), 5 * 3600 + 45 * 60},
			// Across a year end, with a leap year (2024) and a common one (2023).
			{tm_of(2025, 0, 1, 0), tm_of(2024, 365, 23, 0), 2 * 3600},
			{tm_of(2024, 365, 19, 0), tm_of(2025, 0, 0, 0), -5 * 3600},
			{tm_of(2024, 0, 3, 0), tm_of(2023, 364, 23, 0), 4 * 3600},
			{tm_of(2023, 364, 20, 0), tm_of(2024, 0, 1, 0), -5 * 3600},
			// 2000 is a leap year (divisible by 400).
			{tm_of(2001, 0, 1, 0), tm_of(2000, 365, 23, 0), 2 * 3600},
			{tm_of(2000, 365, 14, 0), tm_of(2001, 0, 0, 0), -10 * 3600},
	};

	for (const offset_case& c : cases)
		EXPECT_EQ(c.offset, orv_utc_offset_seconds(c.local, c.utc)) << c.local.tm_year << "/" << c.local.tm_yday;
}

TEST(clock, local_time_fields)
{
	struct tm tm;
	long ms = -1;
	// These start values fail the checks below unless the call overwrites them.
	orv_timezone tz = {'?', -1, -1};

	orv_local_time(&tm, &ms, &tz);

	EXPECT_LE(0, ms);
	EXPECT_GT(1000, ms);
	EXPECT_LT(100, tm.tm_year);
	EXPECT_TRUE('+' == tz.sign || '-' == tz.sign) << tz.sign;
	EXPECT_LE(0, tz.hours);
	EXPECT_GE(14, tz.hours);
	EXPECT_EQ(0, tz.minutes % 15);

	orv_local_time(&tm, &ms, nullptr);
	EXPECT_LT(100, tm.tm_year);
}

TEST(clock, timeout_flag_is_per_thread)
{
	orv_timeout_clear();
	EXPECT_EQ(FAIL, orv_timeout_passed());
	orv_timeout_set();
	EXPECT_EQ(SUCCEED, orv_timeout_passed());

	int other_before = SUCCEED, other_after = FAIL;

	std::thread other(
			[&]
			{
				other_before = orv_timeout_passed();
				orv_timeout_set();
				orv_timeout_clear();
				other_after = orv_timeout_passed();
			});
	other.join();

	EXPECT_EQ(FAIL, other_before);
	EXPECT_EQ(FAIL, other_after);
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
	orv_timeout_clear();
	EXPECT_EQ(FAIL, orv_timeout_passed());
}
// File times count 100 ns ticks from 1601 UTC; the conversion is exact
// arithmetic, with times before 1970 rounded towards the past.
TEST(clock, filetime_to_unix_exactly)
{
	constexpr uint64_t epoch = 116444736000000000ULL;
	constexpr uint64_t second = 10000000;

	struct row
	{
		uint64_t ticks;
		orv_timespec unix_time;
	};

	const row rows[] = {
			{epoch, {0, 0}},
			{epoch + 1, {0, 100}},
			{epoch + second - 1, {0, 999999900}},
			// 2026-07-01 12:00:00 UTC, in summer time wherever there is one.
			{epoch + 1782907200ULL * second, {1782907200, 0}},
			{epoch + 1600000000ULL * second + 1234567, {1600000000, 123456700}},
			// Past 32-bit seconds: 2106-02-07 06:28:16 and 2200-01-01.
			{epoch + 4294967296ULL * second, {4294967296, 0}},
			{epoch + 7258118400ULL * second, {7258118400, 0}},
			{epoch - 1, {-1, 999999900}},
			{epoch - second, {-1, 0}},
			{epoch - 315619200ULL * second, {-315619200, 0}},
			{0, {-11644473600, 0}},
			{UINT64_MAX, {1833029933770, 955161500}},
	};

	for (const row& r : rows)
	{
		const orv_timespec got = orv_filetime_to_unix(r.ticks);

		EXPECT_EQ(r.unix_time.sec, got.sec) << r.ticks;
		EXPECT_EQ(r.unix_time.ns, got.ns) << r.ticks;
	}
}
}  // namespace
