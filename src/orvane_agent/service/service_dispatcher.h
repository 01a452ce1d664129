// Running the agent as a service. Windows build only.
#ifndef ORVANE_AGENT_SERVICE_DISPATCHER_H
#define ORVANE_AGENT_SERVICE_DISPATCHER_H

#include <functional>

// Hands the main thread to the service control dispatcher; the service
// thread runs prepare and then the agent. When the service has been stopped
// the process ends with status 0. Otherwise prepare runs in the main thread
// and the call returns SUCCEED when the program was not started by the
// service control manager (the message tells the user to use the foreground
// option), FAIL for any other failure of the dispatcher; both with their
// message on standard error.
int run_service_dispatcher(const std::function<void()>& prepare);

#endif
