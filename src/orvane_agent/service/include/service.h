// The agent as a Windows service: its names and the service operations.
#ifndef ORVANE_AGENT_SERVICE_H
#define ORVANE_AGENT_SERVICE_H

#include <functional>
#include <string>

// The name of the service and of its event-log source unless -m gives each
// the host name too.
constexpr const char* ORV_DEFAULT_SERVICE_NAME = "Orvane Agent";

struct agent_service_names
{
	std::string service_name = ORV_DEFAULT_SERVICE_NAME;
	std::string event_source = ORV_DEFAULT_SERVICE_NAME;
};

agent_service_names& agent_service_name_settings();

// -m: both names become "Orvane Agent [<hostname>]", each cut to the 63 bytes
// that its 64-byte field holds; the log reports under the new source name.
void set_service_names_for_host(const std::string& hostname);

// Runs one service operation for an agent task (install, uninstall, start,
// stop) with the task flags (-m). SUCCEED or FAIL, the reason written to
// standard error.
int orv_service_task(int task, int flags);

// The run task without -f: hands the agent over to the service dispatcher.
// prepare loads the configuration and registers what it lists; under the
// service manager it runs in the service thread once start pending has been
// reported, so that its failures end the service as stopped with a code.
// When the program was not started as a service, prepare runs first and its
// failures end the program as before; then the message, and SUCCEED.
int orv_service_run(const std::function<void()>& prepare);

#endif
