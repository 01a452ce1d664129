// Requests to stop the running agent from outside: interrupt and termination
// signals natively, console control events on Windows. A handler only clears
// the running flag and records the request; the main routine notices it
// within a second and does the logging and the teardown itself, so that no
// handler ever runs them in a context where they are unsafe or twice.
#ifndef ORVANE_AGENT_STOP_SIGNALS_H
#define ORVANE_AGENT_STOP_SIGNALS_H

// Installs the handlers.
void install_stop_handlers();

// Clears the running flag and records the request. Safe in a signal handler.
void note_stop_signal();

// Whether a stop request has been recorded.
bool stop_signal_received();

#endif
