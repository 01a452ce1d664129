// The record of a stop request.
#include "stop_signals.h"

#include <atomic>

#include "orvsys.h"

namespace
{
std::atomic<bool> received{false};
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need a lock-free flag");
}  // namespace

void note_stop_signal()
{
	orv_set_running(false);
	received.store(true);
}

bool stop_signal_received()
{
	return received.load();
}
