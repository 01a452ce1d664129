// Console control events: Ctrl+C, Ctrl+Break, closing the console window,
// logging off and shutting down.
#include "stop_signals.h"

#include <windows.h>

#include <atomic>

namespace
{
std::atomic<agent_run_mode> run_mode{agent_run_mode::console};

console_signal signal_of(DWORD event)
{
	switch (event)
	{
		case CTRL_C_EVENT:
			return console_signal::interrupt;
		case CTRL_BREAK_EVENT:
			return console_signal::break_key;
		case CTRL_CLOSE_EVENT:
			return console_signal::close;
		case CTRL_LOGOFF_EVENT:
			return console_signal::logoff;
		case CTRL_SHUTDOWN_EVENT:
			return console_signal::shutdown;
		default:
			return console_signal::other;
	}
}

// The system calls this in a new thread of its own for every event.
BOOL WINAPI on_console_event(DWORD event)
{
	const console_signal_response response = respond_to_console_signal(signal_of(event), run_mode.load());

	if (response.stop_agent)
		note_stop_signal();

	// For close, log-off and shut-down the system ends the process as soon
	// as a handler returns TRUE: keep this thread waiting while the main
	// routine stops the agent and ends the process itself.
	if (response.hold)
		Sleep(INFINITE);

	// FALSE passes the event on to the next handler and in the end to the
	// system's default one. In a service process that default handler does
	// not end the process on log-off and shut-down; in a console process it
	// ends it.
	return response.handled ? TRUE : FALSE;
}
}  // namespace

void install_stop_handlers(agent_run_mode mode)
{
	run_mode.store(mode);
	// The log-off event goes to every console process, services included,
	// whenever any user logs off; a handler that stopped on it would end a
	// service with no stopped state reported. Hence the run mode.
	SetConsoleCtrlHandler(on_console_event, TRUE);
}
