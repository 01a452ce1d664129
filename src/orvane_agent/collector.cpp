// The collector thread. CPU statistics and performance counters are not
// collected yet: the thread only waits for the agent to stop.
#include "thread_bodies.h"

#include <memory>

#include "agent_threads.h"
#include "orvlog.h"

unsigned collector_thread(void* raw)
{
	std::unique_ptr<orv_thread_args_t> args(static_cast<orv_thread_args_t*>(raw));

	orv_log(LOG_LEVEL_INFORMATION, "%s #%d started [%s]", ORV_AGENT_PROGRAM_NAME, args->server_num,
			thread_kind_name(ORV_THREAD_COLLECTOR));
	args.reset();

	idle_until_agent_stops();

	return 0;
}
