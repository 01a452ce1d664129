// The four service tasks of the command line: install, uninstall, start and
// stop. Each writes its outcome to standard error, one line per step.
#ifndef ORVANE_AGENT_SERVICE_OPERATIONS_H
#define ORVANE_AGENT_SERVICE_OPERATIONS_H

#include <string>

#include "service_platform.h"

struct service_task_settings
{
	std::string service_name;
	std::string event_source;
	std::string config_file;  // as given; made full for the command line
	bool multiple_agents = false;
};

// SUCCEED or FAIL. Install and uninstall also add or remove the event
// source; a failed description update or event-source removal is only
// reported.
int service_install(service_platform& platform, const service_task_settings& settings);
int service_uninstall(service_platform& platform, const service_task_settings& settings);
int service_start(service_platform& platform, const service_task_settings& settings);
int service_stop(service_platform& platform, const service_task_settings& settings);

// The operation of an agent task (install, uninstall, start or stop); FAIL
// for any other task.
int service_operation(service_platform& platform, int task, const service_task_settings& settings);

#endif
