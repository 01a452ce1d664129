// Requests to stop the running agent from outside: interrupt and termination
// signals natively, console control events on Windows. A handler only clears
// the running flag and records the request; the main routine notices it
// within a second and does the logging and the teardown itself, so that no
// handler ever runs them in a context where they are unsafe or twice.
#ifndef ORVANE_AGENT_STOP_SIGNALS_H
#define ORVANE_AGENT_STOP_SIGNALS_H

// How the agent runs: in a console (foreground) or under the service
// control manager.
enum class agent_run_mode
{
	console,
	service
};

// Installs the handlers for the run mode.
void install_stop_handlers(agent_run_mode mode);

// Clears the running flag and records the request. Safe in a signal handler.
void note_stop_signal();

// Whether a stop request has been recorded.
bool stop_signal_received();

// The console control events that a Windows process can receive.
enum class console_signal
{
	interrupt,   // Ctrl+C
	break_key,   // Ctrl+Break
	close,       // the console window is closed
	logoff,      // some user, any user, logs off
	shutdown,    // the system shuts down
	other
};

// What the console handler does with one event.
struct console_signal_response
{
	// The agent is to stop (note_stop_signal()).
	bool stop_agent = false;
	// The handler handled the event (TRUE); otherwise the next handler, in
	// the end the system's default one, gets it.
	bool handled = false;
	// The handler does not return: the system would end the process as soon
	// as it did, so it waits while the main routine stops the agent and ends
	// the process itself.
	bool hold = false;
};

// A console agent stops on every event (Ctrl+C, Ctrl+Break, close, and the
// log-off and shut-down events that reach it). A service leaves log-off and
// shut-down to the system's default handler for services, which keeps the
// process running: log-off is sent to every process when any user logs off,
// and the service stops at shut-down through its service control handler.
console_signal_response respond_to_console_signal(console_signal signal, agent_run_mode mode);

#endif
