// The collector's lock: the named mutex, taken in the order of arrival.
#include "perf_internal.h"

#include "orvcommon.h"
#include "orvlog.h"

void orv_perf_lock()
{
	perf_collector_state& st = perf_state();
	perf_lock_turns& turns = st.turns;
	std::unique_lock<std::mutex> hold(turns.guard);
	const std::thread::id self = std::this_thread::get_id();

	// The readers of the CPU figures take it again inside their own take.
	if (0 < turns.depth && self == turns.owner)
	{
		turns.depth++;
		return;
	}

	const uint64_t ticket = turns.next++;

	turns.waiting++;
	turns.turn.wait(hold, [&] { return turns.serving == ticket; });
	turns.waiting--;
	turns.owner = self;
	turns.depth = 1;
	hold.unlock();

	// Uncontended: only the holder of the turn gets here.
	ORV_LOCK_ACQUIRE(st.lock);
}

void orv_perf_unlock()
{
	perf_collector_state& st = perf_state();
	perf_lock_turns& turns = st.turns;

	{
		std::lock_guard<std::mutex> hold(turns.guard);

		if (0 < --turns.depth)
			return;
	}

	ORV_LOCK_RELEASE(st.lock);

	{
		std::lock_guard<std::mutex> hold(turns.guard);

		turns.owner = std::thread::id();
		turns.serving++;
	}

	turns.turn.notify_all();
}

int orv_perf_lock_waiting()
{
	perf_lock_turns& turns = perf_state().turns;
	std::lock_guard<std::mutex> hold(turns.guard);

	return turns.waiting;
}

int perf_collector_create_lock(std::string& error)
{
	if (SUCCEED != orv_lock_create(&perf_state().lock, orv_lock_process_name("ORV_MUTEX_PERFSTAT").c_str()))
	{
		error = "cannot create mutex for performance counters";
		return FAIL;
	}

	return SUCCEED;
}
