// Service tasks of the native build: there is no service control manager, so
// every task fails with one clear message.
#include "service.h"

#include "command_line.h"
#include "orvcommon.h"
#include "orvlog.h"

int orv_service_run(const std::function<void()>& prepare)
{
	prepare();
	return orv_service_task(AGENT_TASK_RUN, 0);
}

int orv_service_task(int, int)
{
	orv_log(LOG_LEVEL_CRIT, "service control is not implemented");
	return FAIL;
}
