// The wait of a thread that has nothing to do until the agent stops.
#include "thread_bodies.h"

#include "orvsys.h"

void idle_until_agent_stops()
{
	// The running flag is looked at every second, so a stop is noticed even
	// when nobody asks this thread to end.
	while (orv_is_running() && orv_wake::ended != orv_sleep_alertable(1000))
		;

	orv_set_running(false);
}
