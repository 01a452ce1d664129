// The program-wide running flag.
#include "orvsys.h"

#include <atomic>

namespace
{
// Lock-free, so that signal and console-control handlers may clear it.
std::atomic<bool> running{true};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

bool orv_is_running()
{
	return running.load();
}

void orv_set_running(bool value)
{
	running.store(value);
}
