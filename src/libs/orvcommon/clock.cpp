// High-resolution clock, local time with the offset from UTC, and the
// per-thread timeout flag.
#include "orvcommon.h"

#include <chrono>
#include <cstdlib>

#include "clock_internal.h"

namespace
{
// Builds the process-wide clock from a platform counter tied once to the wall clock, and passes
// each reading through one shared sequence that makes it strictly increasing. The sequence and the
// anchor are touched only under the platform lock. Local time bypasses both and reads the wall
// clock directly, so it follows system time changes.
constexpr int64_t ns_per_second = 1000000000;

constinit orv_clock_sequence clock_sequence;
constinit bool clock_anchored = false;
// Wall-clock seconds minus counter seconds, taken on the first reading.
constinit int64_t clock_offset = 0;

thread_local bool timeout_flag = false;

// Expects ns not to be negative. Both parts are below one second, so a single carry is enough: {5,
// 999999999} plus 1 gives {6, 0}.
orv_timespec add_ns(orv_timespec ts, int64_t ns)
{
	ts.sec += ns / ns_per_second;
	ns = ts.ns + ns % ns_per_second;

	if (ns_per_second <= ns)
	{
		ts.sec++;
		ns -= ns_per_second;
	}

	ts.ns = static_cast<int>(ns);

	return ts;
}

// 1601-01-01 to 1970-01-01 in 100-nanosecond ticks.
constexpr uint64_t filetime_unix_epoch = 116444736000000000ULL;
constexpr uint64_t ticks_per_second = 10000000;

bool later(orv_timespec a, orv_timespec b)
{
	return a.sec > b.sec || (a.sec == b.sec && a.ns > b.ns);
}

// Holds the clock's lock, a platform lock that is constant-initialised and so
// exists before any thread can call the clock.
class clock_guard
{
public:
	clock_guard()
	{
		orv_platform_clock_lock();
	}

	~clock_guard()
	{
		orv_platform_clock_unlock();
	}

	clock_guard(const clock_guard&) = delete;
	clock_guard& operator=(const clock_guard&) = delete;
};

// Called with the lock held.
orv_timespec raw_reading()
{
	int64_t counter, frequency;

	if (orv_platform_counter(&counter, &frequency) && 0 < frequency)
	{
		int64_t seconds = counter / frequency;
		// The product is taken in 128 bits because a high frequency could overflow 64. With
		// frequency 10000000, counter 25000000 gives 2 s and 500000000 ns.
		auto ns = static_cast<int>(static_cast<__int128>(counter % frequency) * ns_per_second / frequency);

		if (!clock_anchored)
		{
			int64_t wall_seconds;
			int milliseconds;

			orv_platform_wall_clock(&wall_seconds, &milliseconds);
			// Only whole seconds are tied, so the result can be off the wall clock by up to a
			// second: wall 100.9 and counter 5.2 give offset 95 and the reading 100.2.
			clock_offset = wall_seconds - seconds;
			clock_anchored = true;
		}

		return {clock_offset + seconds, ns};
	}

	int64_t wall_seconds;
	int milliseconds;

	orv_platform_wall_clock(&wall_seconds, &milliseconds);

	return {wall_seconds, milliseconds * 1000000};
}
}  // namespace

orv_timespec orv_clock_sequence::next(orv_timespec raw)
{
	orv_timespec result = raw;

	if (raw.sec == last_raw_.sec && raw.ns == last_raw_.ns)
		result = add_ns(raw, ++repeats_);
	else
	{
		last_raw_ = raw;
		repeats_ = 0;
	}

	// Three readings of {10, 0} give 0, 1 and 2 ns; a new raw {10, 1} is then not later than the
	// last result and becomes {10, 3}.
	if (!later(result, last_result_))
		result = add_ns(last_result_, 1);

	last_result_ = result;

	return result;
}

int64_t orv_utc_offset_seconds(const struct tm& local, const struct tm& utc)
{
	// At 00:30 on 1 January 2025 local and 23:30 on 31 December 2024 UTC this gives -365 days and
	// -23 hours; the 366 days added below leave 3600.
	int64_t offset = static_cast<int64_t>(local.tm_yday - utc.tm_yday) * 86400 +
			static_cast<int64_t>(local.tm_hour - utc.tm_hour) * 3600 +
			static_cast<int64_t>(local.tm_min - utc.tm_min) * 60;

	auto days_of = [](int tm_year) -> int64_t
	{
		return SUCCEED == orv_leap_year(tm_year + 1900) ? 366 : 365;
	};

	// The earlier of the two years lies between them.
	for (int year = utc.tm_year; year < local.tm_year; year++)
		offset += days_of(year) * 86400;

	for (int year = local.tm_year; year < utc.tm_year; year++)
		offset -= days_of(year) * 86400;

	return offset;
}

orv_timespec orv_clock_now()
{
	clock_guard guard;

	return clock_sequence.next(raw_reading());
}

double orv_clock_seconds()
{
	orv_timespec now = orv_clock_now();

	// A double near today's epoch seconds resolves only about 0.24 microseconds, so distinct clock
	// results can come out equal here.
	return static_cast<double>(now.sec) + static_cast<double>(now.ns) / 1e9;
}

double orv_clock_elapsed_seconds()
{
	// The standard steady clock: the same for every thread, never stepped
	// back, read without the clock's lock (only the wall-clock anchor and the
	// strict sequence need that).
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double orv_clock_ntp_seconds()
{
	// Seconds from 1900 to 1970.
	return orv_clock_seconds() + 2208988800.0;
}

void orv_local_time(struct tm* tm, long* milliseconds, orv_timezone* tz)
{
	int64_t seconds;
	int ms;

	orv_platform_wall_clock(&seconds, &ms);
	orv_platform_local_tm(seconds, tm);
	*milliseconds = ms;

	if (nullptr == tz)
		return;

	struct tm utc;

	orv_platform_utc_tm(seconds, &utc);

	int64_t offset = orv_utc_offset_seconds(*tm, utc);

	// The sign is taken before the absolute value: -12600 becomes '-', 3 hours, 30 minutes.
	tz->sign = 0 <= offset ? '+' : '-';
	offset = std::llabs(offset);
	tz->hours = static_cast<int>(offset / 3600);
	tz->minutes = static_cast<int>(offset % 3600 / 60);
}

void orv_timeout_clear()
{
	timeout_flag = false;
}

void orv_timeout_set()
{
	timeout_flag = true;
}

int orv_timeout_passed()
{
	return timeout_flag ? SUCCEED : FAIL;
}

orv_timespec orv_filetime_to_unix(uint64_t ticks)
{
	// Whole seconds and the ticks within them on each side of the epoch, so
	// that no signed overflow can occur for any 64-bit tick count.
	if (ticks >= filetime_unix_epoch)
	{
		const uint64_t since = ticks - filetime_unix_epoch;

		return {static_cast<int64_t>(since / ticks_per_second), static_cast<int>(since % ticks_per_second * 100)};
	}

	const uint64_t before = filetime_unix_epoch - ticks;
	const uint64_t whole = before / ticks_per_second, rest = before % ticks_per_second;

	if (0 == rest)
		return {-static_cast<int64_t>(whole), 0};

	return {-static_cast<int64_t>(whole) - 1, static_cast<int>((ticks_per_second - rest) * 100)};
}
