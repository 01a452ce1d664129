// The agent's part of a service run, apart from the system calls: what the
// service thread does once its control handler is registered, what the
// control handler does with each control, and how the process ends when the
// dispatcher returns.
#ifndef ORVANE_AGENT_SERVICE_RUN_H
#define ORVANE_AGENT_SERVICE_RUN_H

#include "service_status.h"

enum class service_control
{
	stop,
	shutdown,
	interrogate,
	other
};

#include <functional>

// Reports start pending, prepares the agent (its configuration) and runs it;
// the agent reports its progress, that it serves, and its end (a start-up
// failure, the configuration's included, as stopped with its code). Does not
// return.
[[noreturn]] void service_run_agent(service_status_reporter& reporter, const std::function<void()>& prepare);

// Stop and shut-down: stop pending, then the agent stops in a thread of its
// own (the handler must answer at once) and stopped is reported at the end.
void service_handle_control(service_status_reporter& reporter, service_control control);

// The dispatcher has returned: every service of the process has reported
// stopped. Ends the process after a stop by control; after a failure the
// thread that reported it ends the process with its status.
[[noreturn]] void service_dispatcher_returned();

#endif
