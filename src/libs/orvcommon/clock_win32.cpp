// Clock sources on Windows: the performance counter and the system time.
#include <ctime>
#include <windows.h>

#include "clock_internal.h"

namespace
{
// 100-nanosecond intervals between 1601 and 1970.
constexpr int64_t filetime_unix_epoch = INT64_C(116444736000000000);

// A slim reader/writer lock needs no creation: SRWLOCK_INIT is its whole set-up.
constinit SRWLOCK clock_lock = SRWLOCK_INIT;
}  // namespace

void orv_platform_clock_lock()
{
	AcquireSRWLockExclusive(&clock_lock);
}

void orv_platform_clock_unlock()
{
	ReleaseSRWLockExclusive(&clock_lock);
}

bool orv_platform_counter(int64_t* counter, int64_t* frequency)
{
	LARGE_INTEGER count, freq;

	// Both calls succeed on every system this program runs on, and the
	// frequency is fixed at boot and the same on every processor: readings
	// taken by different threads, without a lock, compare with one another.
	if (!QueryPerformanceFrequency(&freq) || !QueryPerformanceCounter(&count))
		return false;

	*counter = count.QuadPart;
	*frequency = freq.QuadPart;

	return true;
}

void orv_platform_wall_clock(int64_t* seconds, int* milliseconds)
{
	FILETIME ft;

	GetSystemTimeAsFileTime(&ft);

	int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - filetime_unix_epoch;

	*seconds = ticks / 10000000;
	*milliseconds = static_cast<int>(ticks % 10000000 / 10000);
}

void orv_platform_local_tm(int64_t seconds, struct tm* local)
{
	__time64_t t = seconds;

	_localtime64_s(local, &t);
}

void orv_platform_utc_tm(int64_t seconds, struct tm* utc)
{
	__time64_t t = seconds;

	_gmtime64_s(utc, &t);
}
