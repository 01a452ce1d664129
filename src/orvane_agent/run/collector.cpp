// The collector thread: sets up the CPU counters, then samples every
// performance counter once a second until the agent stops.
#include "collector.h"

#include <memory>

#include "agent_threads.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvperf.h"
#include "orvsys.h"

unsigned collector_thread(void* raw)
{
	std::unique_ptr<orv_thread_args_t> args(static_cast<orv_thread_args_t*>(raw));

	orv_log(LOG_LEVEL_INFORMATION, "%s #%d started [%s]", ORV_AGENT_PROGRAM_NAME, args->server_num,
			thread_kind_name(ORV_THREAD_COLLECTOR));
	args.reset();

	// Without its CPU counters the thread still samples the others.
	if (SUCCEED != init_cpu_collector())
		free_cpu_collector();

	// The time a collection takes adds to each period.
	while (orv_is_running())
	{
		orv_log_rotate_check();
		collect_perfstat();

		if (orv_wake::ended == orv_sleep_alertable(1000))
			break;
	}

	if (cpu_collector_started())
		free_cpu_collector();

	orv_set_running(false);

	return 0;
}
