// High-resolution clock and the per-thread timeout flag. Included by
// orvcommon.h (orv_local_time() is declared there).
#ifndef ORV_CLOCK_H
#define ORV_CLOCK_H

#include <cstdint>

struct orv_timespec
{
	int64_t sec;
	int ns;
};

// Current time as seconds since 1970 and nanoseconds, taken from the
// performance counter and anchored to the wall clock on the first call.
// Strictly increasing from call to call, across all threads: readings within
// one counter tick come out 1, 2, 3 ... nanoseconds apart. Safe to call from
// any thread at any time (its lock is constant-initialised, not created on
// first use).
orv_timespec orv_clock_now();

// A Windows file time (100-nanosecond ticks since 1601-01-01 UTC) as seconds
// since 1970-01-01 UTC and nanoseconds, exactly: no time zone and no daylight
// saving enter, and times before 1970 round towards the past, so the seconds
// are those of the tick's own second.
orv_timespec orv_filetime_to_unix(uint64_t ticks);

// orv_clock_now() as seconds.
double orv_clock_seconds();
// Seconds on the steady clock from an arbitrary start, for time
// limits and deadlines: readings are compared only with one another. It never
// steps back and takes no lock, so the threads that bound every socket call
// by it do not queue for the clock; a reading within one tick may repeat.
double orv_clock_elapsed_seconds();
// orv_clock_seconds() plus the 2208988800 seconds from 1900 to 1970.
double orv_clock_ntp_seconds();

// Per-thread timeout flag of the socket and TLS loops.
void orv_timeout_clear();
void orv_timeout_set();
// SUCCEED when the calling thread's flag is set.
int orv_timeout_passed();

#endif
