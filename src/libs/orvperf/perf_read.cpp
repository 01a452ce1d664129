// Reading averages: by counter, by PerfCounter name and by path.
#include "perf_internal.h"

#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Answers reads from the averages the collector keeps, under the collector's lock, and fails at
// once when no query is open. Reads by name or path fall back to a private query when the counter
// is not active yet, after the lock is released; a read through a counter pointer fails instead. A
// read by path also registers an unknown path, so that later reads can be served from its history.
constexpr char not_started[] = "Performance collector is not started.";

orv_perf_counter* find_by_name(perf_collector_state& st, const char* name)
{
	for (auto& counter : st.counters)
	{
		if (counter->name && *counter->name == name)
			return counter.get();
	}

	return nullptr;
}

// The newest unnamed counter of that path.
orv_perf_counter* find_by_path(perf_collector_state& st, const char* counterpath)
{
	// A path present in the map must have a non-empty list, since back() is taken without a check.
	const auto same_path = st.unnamed_by_path.find(counterpath);

	return st.unnamed_by_path.end() != same_path ? same_path->second.back() : nullptr;
}

// The answer when no average exists yet: one value from a private query,
// taken outside the lock so that the sampling goes on meanwhile.
int one_shot(const std::string& counterpath, double& value)
{
	return 0 == compute_counter_value(counterpath.c_str(), value) ? SUCCEED : FAIL;
}
}  // namespace

double perf_average(const orv_perf_counter& counter, int window)
{
	return counter.ring.average(window);
}

void perf_grow(orv_perf_counter& counter, int window)
{
	// The ring ignores a length that is not longer, but the interval is set regardless, so callers
	// compare first.
	counter.ring.grow(window);
	counter.interval = window;
}

int get_perf_counter_value(orv_perf_counter* counter, int interval, double& value, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() path:%s interval:%d", __func__,
			nullptr != counter ? counter->counterpath.c_str() : "", interval);

	perf_lock_guard guard;

	if (nullptr == perf_state().query)
	{
		error = not_started;
		return FAIL;
	}

	if (nullptr == counter || orv_perf_state::active != counter->state)
	{
		error = "Performance counter is not ready.";
		return FAIL;
	}

	value = perf_average(*counter, interval);
	return SUCCEED;
}

int get_perf_counter_value_by_name(const char* name, double& value, std::string& error)
{
	std::string counterpath;

	orv_log(LOG_LEVEL_DEBUG, "In %s() name:%s", __func__, name);

	{
		perf_lock_guard guard;
		perf_collector_state& st = perf_state();

		if (nullptr == st.query)
		{
			error = not_started;
			return FAIL;
		}

		orv_perf_counter* counter = find_by_name(st, name);

		if (nullptr == counter)
		{
			error = orv_format("Unknown performance counter name: %s.", name);
			return FAIL;
		}

		if (orv_perf_state::active == counter->state)
		{
			value = perf_average(*counter, counter->interval);
			return SUCCEED;
		}

		// Copied because the counter may be used only under the lock, which ends with this block.
		counterpath = counter->counterpath;
	}

	return one_shot(counterpath, value);
}

int get_perf_counter_value_by_path(const char* counterpath, int interval, double& value, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() path:%s interval:%d", __func__, counterpath, interval);

	{
		perf_lock_guard guard;
		perf_collector_state& st = perf_state();

		if (nullptr == st.query)
		{
			error = not_started;
			return FAIL;
		}

		orv_perf_counter* counter = find_by_path(st, counterpath);

		if (nullptr != counter)
		{
			// Growing keeps the values held: a full ring of 60 asked for 300 averages those 60 now
			// and more as samples arrive.
			if (counter->interval < interval)
				perf_grow(*counter, interval);

			if (orv_perf_state::active == counter->state)
			{
				value = perf_average(*counter, interval);
				return SUCCEED;
			}
		}
		else
		{
			// The limit stops only new paths; those already registered are still read.
			if (ORV_PERF_MAX_BY_PATH <= st.by_path)
			{
				error = orv_format("Cannot add more than %d performance counters by path.", ORV_PERF_MAX_BY_PATH);
				return FAIL;
			}

			if (nullptr == perf_add_locked(nullptr, counterpath, interval, true, error))
				return FAIL;
		}
	}

	// Reached for a counter just added as well as for a known one that is not active.
	return one_shot(counterpath, value);
}
