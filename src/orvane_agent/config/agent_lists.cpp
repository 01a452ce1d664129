#include "agent_lists.h"

#include "agent_exit.h"
#include "orvcommon.h"
#include "orvsysinfo.h"

void register_list_parameters(const agent_config& cfg)
{
	if (std::string error; SUCCEED != orv_user_params_load(cfg.user_parameters, error) ||
			SUCCEED != orv_aliases_load(cfg.aliases, error))
	{
		agent_exit_critical(error);
	}
}

void load_perf_counters(const agent_config& cfg)
{
	if (std::string error; SUCCEED != orv_perf_counters_load(cfg.perf_counters, error))
		agent_exit_critical(error);
}

void free_raw_lists(agent_config& cfg)
{
	cfg.aliases.clear();
	cfg.user_parameters.clear();
	cfg.perf_counters.clear();
}
