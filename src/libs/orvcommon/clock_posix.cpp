// Clock sources on the native build.
#include <ctime>
#include <mutex>

#include "clock_internal.h"

namespace
{
// Supplies the clock with a monotonic counter in nanoseconds, hence the fixed frequency, and with
// wall time and its broken-down forms from the system. The mutex is constant-initialised, so
// static constructors may already use it.
constinit std::mutex clock_lock;
}  // namespace

void orv_platform_clock_lock()
{
	clock_lock.lock();
}

void orv_platform_clock_unlock()
{
	clock_lock.unlock();
}

bool orv_platform_counter(int64_t* counter, int64_t* frequency)
{
	struct timespec ts;

	if (0 != clock_gettime(CLOCK_MONOTONIC, &ts))
		return false;

	*counter = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
	*frequency = 1000000000;

	return true;
}

void orv_platform_wall_clock(int64_t* seconds, int* milliseconds)
{
	struct timespec ts;

	clock_gettime(CLOCK_REALTIME, &ts);
	*seconds = ts.tv_sec;
	*milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

void orv_platform_local_tm(int64_t seconds, struct tm* local)
{
	time_t t = static_cast<time_t>(seconds);

	// The reentrant form fills the caller's structure instead of a static buffer shared between
	// threads.
	localtime_r(&t, local);
}

void orv_platform_utc_tm(int64_t seconds, struct tm* utc)
{
	time_t t = static_cast<time_t>(seconds);

	gmtime_r(&t, utc);
}
