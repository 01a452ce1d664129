// Service tasks of the Windows build.
#include "service.h"

#include "agent_config.h"
#include "command_line.h"
#include "orvcommon.h"
#include "service_dispatcher.h"
#include "service_operations.h"
#include "service_platform_win32.h"

int orv_service_run(const std::function<void()>& prepare)
{
	return run_service_dispatcher(prepare);
}

int orv_service_task(int task, int flags)
{
	const agent_service_names& names = agent_service_name_settings();
	const service_task_settings settings{names.service_name, names.event_source, agent_configuration().config_file,
			0 != (flags & AGENT_FLAG_MULTIPLE_AGENTS)};

	return service_operation(win32_service_platform_instance(), task, settings);
}
