// Thread kinds and the start order.
#include "agent_threads.h"

#include "orvcommon.h"

const char* thread_kind_name(unsigned char kind)
{
	switch (kind)
	{
		case ORV_THREAD_COLLECTOR:
			return "collector";
		case ORV_THREAD_LISTENER:
			return "listener";
		case ORV_THREAD_ACTIVE_CHECKS:
			return "active checks";
		default:
			return "unknown";
	}
}

int thread_kind_by_number(int server_num, int start_agents, std::size_t server_count, unsigned char& kind,
		int& process_num)
{
	const long long number = server_num;
	const long long listeners_end = 1LL + start_agents;
	const long long active_end = listeners_end + static_cast<long long>(server_count);

	if (0 >= number)
		return FAIL;

	if (1 >= number)
	{
		kind = ORV_THREAD_COLLECTOR;
		process_num = server_num;
	}
	else if (listeners_end >= number)
	{
		kind = ORV_THREAD_LISTENER;
		process_num = server_num - 1;
	}
	else if (active_end >= number)
	{
		kind = ORV_THREAD_ACTIVE_CHECKS;
		process_num = server_num - 1 - start_agents;
	}
	else
		return FAIL;

	return SUCCEED;
}

int agent_thread_count(int start_agents, std::size_t server_count)
{
	return 1 + start_agents + static_cast<int>(server_count);
}
