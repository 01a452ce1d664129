// The configuration's list parameters (UserParameter, Alias, PerfCounter):
// handed over to the item framework once, then dropped. A bad value ends the
// program with its message at critical level.
#ifndef ORVANE_AGENT_AGENT_LISTS_H
#define ORVANE_AGENT_AGENT_LISTS_H

#include "agent_config.h"

// UserParameter comes before Alias so that an alias may name a user
// parameter.
void register_list_parameters(const agent_config& cfg);

// Each PerfCounter value becomes a counter of the performance collector,
// which must exist by then, and an alias of its name.
void load_perf_counters(const agent_config& cfg);

// The raw lists, once nothing needs them any more.
void free_raw_lists(agent_config& cfg);

#endif
