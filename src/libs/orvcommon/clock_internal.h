// Parts of the clock that do not touch the system (private to orvcommon;
// kept apart so that they can be checked with made-up readings).
#ifndef ORV_CLOCK_INTERNAL_H
#define ORV_CLOCK_INTERNAL_H

#include <cstdint>
#include <ctime>

#include "orv_clock.h"

// Turns raw readings into strictly increasing results. A reading equal to the
// last raw reading comes out 1, 2, 3 ... nanoseconds later than it; and a
// result never falls to or below the previous result, even when more calls
// than nanoseconds fit into one tick or the source steps backwards.
class orv_clock_sequence
{
public:
	orv_timespec next(orv_timespec raw);

private:
	orv_timespec last_raw_ = {-1, -1};
	orv_timespec last_result_ = {INT64_MIN, 0};
	int64_t repeats_ = 0;
};

// Local time minus UTC in seconds, from the two broken-down forms of one
// moment (days of the year, hours and minutes; the year lengths bridge a year
// boundary between them).
int64_t orv_utc_offset_seconds(const struct tm& local, const struct tm& utc);

// System parts (clock_win32.cpp, clock_posix.cpp).
// The clock's lock. It is statically initialised (no creation on first use),
// so it is usable before and while threads start.
void orv_platform_clock_lock();
void orv_platform_clock_unlock();
// The monotonic performance counter and its ticks per second; false when the
// system has none.
bool orv_platform_counter(int64_t* counter, int64_t* frequency);
// The wall clock: seconds since 1970 and milliseconds.
void orv_platform_wall_clock(int64_t* seconds, int* milliseconds);
// Broken-down local time and UTC of a moment.
void orv_platform_local_tm(int64_t seconds, struct tm* local);
void orv_platform_utc_tm(int64_t seconds, struct tm* utc);

#endif
