// The record of a stop request and the choice of what a console event does.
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

console_signal_response respond_to_console_signal(console_signal signal, agent_run_mode mode)
{
	switch (signal)
	{
		case console_signal::interrupt:
		case console_signal::break_key:
			return {true, true, false};
		case console_signal::logoff:
		case console_signal::shutdown:
			if (agent_run_mode::service == mode)
				return {false, false, false};
			[[fallthrough]];
		case console_signal::close:
			return {true, true, true};
		default:
			return {false, false, false};
	}
}
