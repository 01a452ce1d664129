// The collector: its query, the list of counters, adding, sampling and
// dropping them.
#include "perf_internal.h"

#include <algorithm>
#include <cstdlib>

#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Owns one query and the counters added to it, and turns periodic samples into rings of values.
// init_perf_collector() must succeed before counters can be added; collect_perfstat() is then
// called repeatedly, and release_perf_collector() ends it. A counter goes from added, through
// waiting if it needs two samples, to active; lasting errors make it inactive until a later pass
// registers it again. The list, its index by path and the counters are changed under the lock in
// the shared state.
time_t system_now()
{
	return std::time(nullptr);
}

void system_sleep(unsigned ms)
{
	orv_sleep_alertable(ms);
}

time_t (*clock_now)() = system_now;
void (*clock_sleep)(unsigned) = system_sleep;

// Statuses that say one sample of one counter is missing or unusable, while
// the counter itself is sound: the sample is dropped and the counter keeps
// its history and goes on being sampled.
bool transient_status(orv_pdh_status status)
{
	return ORV_PDH_CSTATUS_NO_INSTANCE == status || ORV_PDH_CSTATUS_INVALID_DATA == status ||
			ORV_PDH_CALC_NEGATIVE_DENOMINATOR == status || ORV_PDH_CALC_NEGATIVE_VALUE == status;
}

std::string pdh_text(orv_pdh_status status)
{
	return orv_pdh_api().error_text(status);
}

// The history is lost but the handle stays, so registering again needs only the path check. The
// old raw samples need no clearing: the state becomes added on return, and sample_counter() then
// ignores them.
void deactivate_perf_counter(orv_perf_counter& counter)
{
	orv_log(LOG_LEVEL_DEBUG, "deactivate_perf_counter() counterpath:'%s'", counter.counterpath.c_str());

	counter.ring.clear();
	counter.state = orv_perf_state::inactive;
	counter.older = 0;
}

// Serves both new counters and inactive ones being revived. Adding is skipped when a handle is
// still held, since a second add would leak the first. The status is returned because
// perf_add_locked() treats a missing instance differently from other failures.
orv_pdh_status pdh_register_counter(perf_collector_state& st, orv_perf_counter& counter)
{
	orv_pdh& pdh = orv_pdh_api();
	orv_pdh_status status = 0;

	if (nullptr == counter.handle)
		status = pdh.add_counter(st.query, counter.counterpath, counter.handle);

	if (0 == status)
		status = pdh.validate_path(counter.counterpath);

	if (0 != status)
	{
		if (nullptr != counter.handle)
		{
			// With the handle gone, the next attempt starts again from adding the counter.
			pdh.remove_counter(counter.handle);
			counter.handle = nullptr;
		}

		counter.state = orv_perf_state::inactive;
		orv_log(LOG_LEVEL_DEBUG, "%s(): unable to add PerfCounter '%s': %s", __func__, counter.counterpath.c_str(),
				pdh_text(status).c_str());
		return status;
	}

	counter.state = orv_perf_state::added;
	orv_log(LOG_LEVEL_DEBUG, "%s(): PerfCounter '%s' successfully added", __func__, counter.counterpath.c_str());
	return 0;
}

void sample_counter(orv_perf_counter& counter)
{
	orv_pdh& pdh = orv_pdh_api();
	orv_pdh_raw raw;
	orv_pdh_status status = pdh.get_raw(counter.handle, raw);

	// The call can succeed while the sample itself is bad. Valid and new data both pass.
	if (0 == status && ORV_PDH_CSTATUS_NEW_DATA < raw.status)
		status = raw.status;

	if (0 != status)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s(): cannot get counter value '%s': %s", __func__, counter.counterpath.c_str(),
				pdh_text(status).c_str());

		// On a transient error the slots have not been switched yet, so the last good sample
		// remains as the previous one for the next pass.
		if (!transient_status(status))
			deactivate_perf_counter(counter);

		return;
	}

	// Two slots take turns. With older at 0 the sample goes to raw[0] and older becomes 1; the
	// next goes to raw[1] and older becomes 0, so after the switch raw[older] is the previous
	// sample.
	const int newest = counter.older;
	counter.raw[newest] = raw;
	counter.older ^= 1;

	// In the added state the other slot is empty or left from before a deactivation, so it must
	// not be used.
	const bool has_previous =
			orv_perf_state::waiting == counter.state || orv_perf_state::active == counter.state;
	orv_pdh_value value;

	// A counter whose value is a difference of samples has nothing to
	// calculate from its first one: that call is never made.
	if (!has_previous && raw.needs_previous)
		status = ORV_PDH_CSTATUS_INVALID_DATA;
	else
	{
		// Without a previous sample the newest is passed twice, which is enough for a counter that
		// needs no difference.
		status = pdh.calculate(counter.handle, counter.raw[newest], counter.raw[has_previous ? counter.older : newest],
				value);

		if (0 == status && ORV_PDH_CSTATUS_NEW_DATA < value.status)
			status = value.status;
	}

	switch (status)
	{
		case ORV_PDH_CSTATUS_VALID_DATA:
			counter.state = orv_perf_state::active;
			counter.ring.push(value.value);
			break;
		case ORV_PDH_CSTATUS_INVALID_DATA:
			// A counter with values keeps answering from them.
			if (0 == counter.ring.count())
				counter.state = orv_perf_state::waiting;
			break;
		case ORV_PDH_CALC_NEGATIVE_DENOMINATOR:
			orv_log(LOG_LEVEL_DEBUG, "PDH_CALC_NEGATIVE_DENOMINATOR error occurred in counterpath '%s'. Value ignored",
					counter.counterpath.c_str());
			break;
		case ORV_PDH_CALC_NEGATIVE_VALUE:
			orv_log(LOG_LEVEL_DEBUG, "PDH_CALC_NEGATIVE_VALUE error occurred in counterpath '%s'. Value ignored",
					counter.counterpath.c_str());
			break;
		default:
			orv_log(LOG_LEVEL_WARNING, "cannot calculate performance counter value \"%s\": %s",
					counter.counterpath.c_str(), pdh_text(status).c_str());
			deactivate_perf_counter(counter);
			break;
	}
}

void remove_from_pdh(orv_perf_counter& counter)
{
	if (nullptr != counter.handle)
	{
		orv_pdh_api().remove_counter(counter.handle);
		counter.handle = nullptr;
	}
}

// Nothing happens if the pointer is not in the list; until it is found it is only compared, not
// followed. Erasing the list entry destroys the counter, so its handle and its place in the index
// are dealt with first.
void unlink_counter(perf_collector_state& st, orv_perf_counter* counter)
{
	for (auto it = st.counters.begin(); it != st.counters.end(); ++it)
	{
		if (it->get() != counter)
			continue;

		remove_from_pdh(*counter);

		if (counter->by_path)
			st.by_path--;

		if (!counter->name)
		{
			// The lookup is used unchecked: perf_add_locked() enters every unnamed counter under
			// its path, and the two must stay in step.
			auto same_path = st.unnamed_by_path.find(counter->counterpath);
			std::vector<orv_perf_counter*>& list = same_path->second;

			list.erase(std::find(list.begin(), list.end(), counter));

			if (list.empty())
				st.unnamed_by_path.erase(same_path);
		}

		st.counters.erase(it);
		return;
	}
}
}  // namespace

perf_collector_state& perf_state()
{
	static perf_collector_state state;
	return state;
}

time_t perf_now()
{
	return clock_now();
}

void perf_sleep(unsigned ms)
{
	clock_sleep(ms);
}

// A null argument restores the system's function. The schedule for reviving counters reads the
// time through here, so a replaced clock moves it too.
void orv_perf_set_clock(time_t (*now)(), void (*sleep_ms)(unsigned))
{
	clock_now = nullptr != now ? now : system_now;
	clock_sleep = nullptr != sleep_ms ? sleep_ms : system_sleep;
}

int init_perf_collector()
{
	perf_collector_state& st = perf_state();

	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	// Not an error where there is nothing to collect.
	if (!orv_pdh_api().available())
	{
		orv_log(LOG_LEVEL_DEBUG, "%s(): no performance data on this system", __func__);
		return FAIL;
	}

	const orv_pdh_status status = orv_pdh_api().open_query(st.query);

	if (0 != status)
	{
		st.query = nullptr;
		orv_log(LOG_LEVEL_ERR, "%s(): call to PdhOpenQuery() failed: %s", __func__, pdh_text(status).c_str());
		return FAIL;
	}

	// Inactive counters are first retried one full period after the start.
	st.next_readd = perf_now() + ORV_PERF_READD_SECONDS;
	return SUCCEED;
}

void release_perf_collector()
{
	perf_collector_state& st = perf_state();

	{
		// The inner block ends the guard before the lock is destroyed below; unlocking afterwards
		// would touch a lock that no longer exists.
		perf_lock_guard guard;
		std::size_t removed = 0;

		for (auto& counter : st.counters)
		{
			if (nullptr != counter->handle)
				removed++;

			// Handles are released while their query is still open, as closing the query would
			// invalidate them.
			remove_from_pdh(*counter);
		}

		st.counters.clear();
		st.unnamed_by_path.clear();
		st.by_path = 0;

		if (nullptr != st.query)
		{
			orv_pdh_api().close_query(st.query);
			st.query = nullptr;
		}

		orv_log(LOG_LEVEL_DEBUG, "%s(): performance counters removed: %zu", __func__, removed);
	}

	orv_lock_destroy(&st.lock);
}

bool perf_collector_started()
{
	perf_lock_guard guard;
	return nullptr != perf_state().query;
}

// The caller must hold the lock. The result belongs to the collector and stays valid until the
// counter is dropped or the collector released. A null name asks for an unnamed counter, shared by
// path and interval; a named one is matched by name alone. The error text is set only when null is
// returned.
orv_perf_counter* perf_add_locked(const char* name, const char* counterpath, int interval, bool by_path,
		std::string& error)
{
	perf_collector_state& st = perf_state();

	if (nullptr == st.query)
	{
		error = "Performance collector is not started.";
		return nullptr;
	}

	// A named counter's history belongs to its definition, so named and
	// unnamed counters never stand in for one another.
	orv_perf_counter* existing = nullptr;

	if (nullptr != name)
	{
		for (auto it = st.counters.rbegin(); it != st.counters.rend() && nullptr == existing; ++it)
		{
			if ((*it)->name && *(*it)->name == name)
				existing = it->get();
		}
	}
	else if (auto same_path = st.unnamed_by_path.find(counterpath); st.unnamed_by_path.end() != same_path)
	{
		for (auto it = same_path->second.rbegin(); it != same_path->second.rend() && nullptr == existing; ++it)
		{
			if ((*it)->interval == interval)
				existing = *it;
		}
	}

	if (nullptr != existing)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() counter '%s' already exists", "add_perf_counter", counterpath);
		return existing;
	}

	auto counter = std::make_unique<orv_perf_counter>(
			nullptr != name ? std::optional<std::string>(name) : std::nullopt, counterpath, interval);
	const orv_pdh_status status = pdh_register_counter(st, *counter);

	// A missing instance may appear later, for example when a process starts, so that counter is
	// kept inactive and collect_perfstat() tries it again.
	if (0 != status && ORV_PDH_CSTATUS_NO_INSTANCE != status)
	{
		// A path that the system refuses would only be refused again every
		// few minutes: it is not kept.
		remove_from_pdh(*counter);
		error = "Invalid performance counter format.";
		return nullptr;
	}

	counter->by_path = by_path;

	if (by_path)
		st.by_path++;

	// The index holds plain pointers. Moving the unique_ptr into the list below does not move the
	// counter itself, so they remain valid.
	if (!counter->name)
		st.unnamed_by_path[counter->counterpath].push_back(counter.get());

	st.counters.push_back(std::move(counter));
	return st.counters.back().get();
}

orv_perf_counter* add_perf_counter(const char* name, const char* counterpath, int interval, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() counter:'%s' interval:%d", __func__, counterpath, interval);

	orv_perf_counter* counter;

	{
		perf_lock_guard guard;
		counter = perf_add_locked(name, counterpath, interval, false, error);
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s(): %s", __func__, nullptr != counter ? "SUCCEED" : "FAIL");
	return counter;
}

// Null is accepted. Afterwards the pointer is dangling, also for others who were given the same
// counter by perf_add_locked().
void drop_perf_counter(orv_perf_counter* counter)
{
	if (nullptr == counter)
		return;

	perf_lock_guard guard;
	unlink_counter(perf_state(), counter);
}

void collect_perfstat()
{
	perf_collector_state& st = perf_state();

	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	perf_lock_guard guard;

	if (nullptr == st.query || st.counters.empty())
		return;

	const time_t now = perf_now();

	// Revival comes before collecting, so a counter registered here gets its first sample in this
	// same pass.
	if (now >= st.next_readd)
	{
		for (auto& counter : st.counters)
		{
			if (orv_perf_state::inactive == counter->state)
				pdh_register_counter(st, *counter);
		}

		// Counted from now and not from the missed due time, so a long pause leads to one retry
		// instead of several in a row.
		st.next_readd = now + ORV_PERF_READD_SECONDS;
	}

	const orv_pdh_status status = orv_pdh_api().collect(st.query);

	if (0 != status)
	{
		// No counter got a sample, so all histories are dropped and sampling resumes only after
		// the next round of registration.
		for (auto& counter : st.counters)
		{
			if (orv_perf_state::inactive != counter->state)
				deactivate_perf_counter(*counter);
		}

		orv_log(LOG_LEVEL_DEBUG, "%s() call to PdhCollectQueryData() failed: %s", __func__, pdh_text(status).c_str());
		return;
	}

	for (auto& counter : st.counters)
	{
		// Inactive counters are skipped because they may have no handle.
		if (orv_perf_state::inactive != counter->state)
			sample_counter(*counter);
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}
