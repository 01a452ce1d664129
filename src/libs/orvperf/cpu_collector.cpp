// The CPU counters of the collector thread.
#include "perf_internal.h"

#include "orv_cpu_collector.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Object and counter indexes of the system's performance names.
constexpr unsigned processor_object = 238, processor_time_counter = 6;
constexpr unsigned system_object = 2, queue_length_counter = 44;

// Borrowed pointers to records that the performance collector owns. init_collector_data sets the
// count, init_cpu_collector fills in the pointers, and free_cpu_collector drops the records.
struct collector_data
{
	int cpu_count = 0;
	// Index 0: all processors; index n + 1: processor n.
	std::vector<orv_perf_counter*> cpu_counters;
	// Stored last: present means every processor counter is in place.
	orv_perf_counter* queue_counter = nullptr;
};

collector_data data;

// Adds one counter of 900 values; FAIL with the warning when it cannot.
int add_cpu_counter(unsigned object, const char* instance, unsigned counter_index, orv_perf_counter*& counter)
{
	orv_counter_path_elements elements;
	std::string counterpath;
	std::string error;

	// Both names are localised, so they are looked up by index. Object 238, instance "_Total" and
	// counter 6 give "\<name of 238>(_Total)\<name of 6>".
	elements.object = get_counter_name(object);
	// A null instance yields a path without brackets, as the queue length needs.
	elements.has_instance = nullptr != instance;
	if (nullptr != instance)
		elements.instance = instance;
	elements.counter = get_counter_name(counter_index);

	if (SUCCEED != make_counter_path(elements, counterpath))
		return FAIL;

	counter = add_perf_counter(nullptr, counterpath.c_str(), ORV_CPU_HISTORY, error);

	if (nullptr == counter)
	{
		// An empty error gives no warning, but the caller still gets FAIL.
		if (!error.empty())
		{
			orv_log(LOG_LEVEL_WARNING, "cannot add performance counter \"%s\": %s", counterpath.c_str(),
					error.c_str());
		}

		return FAIL;
	}

	return SUCCEED;
}
}  // namespace

void init_collector_data()
{
	data = {};
	data.cpu_count = orv_cpu_count();
}

void free_collector_data()
{
	perf_lock_guard guard;
	// Forgets the pointers without dropping their counters, so free_cpu_collector must run first
	// or the records stay in the performance collector.
	data = {};
}

int init_cpu_collector()
{
	int ret = SUCCEED;

	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	// Without the collector no counter can be added: nothing to look up.
	if (!perf_collector_started())
		ret = FAIL;

	// Runs cpu_count + 1 times: with 4 processors, i = 0 adds "_Total" and i = 1 to 4 add
	// instances "0" to "3".
	for (int i = 0; SUCCEED == ret && i <= data.cpu_count; i++)
	{
		const std::string instance = 0 == i ? "_Total" : std::to_string(i - 1);
		orv_perf_counter* counter = nullptr;

		if (SUCCEED != add_cpu_counter(processor_object, instance.c_str(), processor_time_counter, counter))
		{
			ret = FAIL;
			break;
		}

		// Readers index this vector under the same lock, and push_back may move its storage.
		perf_lock_guard guard;
		data.cpu_counters.push_back(counter);
	}

	if (SUCCEED == ret)
	{
		orv_perf_counter* counter = nullptr;

		if (SUCCEED != add_cpu_counter(system_object, nullptr, queue_length_counter, counter))
			ret = FAIL;
		else
		{
			perf_lock_guard guard;
			data.queue_counter = counter;
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));
	return ret;
}

void free_cpu_collector()
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	// Held until the pointers are cleared, so that no reader picks up a record already dropped.
	// The lock is recursive, so drop_perf_counter can take it again.
	perf_lock_guard guard;

	drop_perf_counter(data.queue_counter);
	data.queue_counter = nullptr;

	for (orv_perf_counter* counter : data.cpu_counters)
		drop_perf_counter(counter);

	data.cpu_counters.clear();

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}

bool cpu_collector_started()
{
	perf_lock_guard guard;
	return nullptr != data.queue_counter;
}

int cpu_collector_cpu_count()
{
	return data.cpu_count;
}

int get_cpu_util(int cpu, int window, double& value, std::string& error)
{
	perf_lock_guard guard;

	if (nullptr == data.queue_counter)
	{
		error = "Collector is not started.";
		return FAIL;
	}

	// The shift by one puts "all processors" (-1) at index 0 and processor 3 at index 4. Anything
	// below -1 is refused by the signed test on the next line.
	const std::size_t index = static_cast<std::size_t>(cpu + 1);

	if (0 > cpu + 1 || index >= data.cpu_counters.size())
	{
		error = "Invalid first parameter.";
		return FAIL;
	}

	// Still under the lock, so the record cannot be dropped while its value is read.
	return get_perf_counter_value(data.cpu_counters[index], window, value, error);
}

int get_cpu_load(int window, double& value, std::string& error)
{
	perf_lock_guard guard;

	if (nullptr == data.queue_counter)
	{
		error = "Collector is not started.";
		return FAIL;
	}

	return get_perf_counter_value(data.queue_counter, window, value, error);
}

int get_cpu_states(std::vector<int>& states)
{
	perf_lock_guard guard;

	if (nullptr == data.queue_counter)
		return FAIL;

	// Cleared only after the check above, so on FAIL the caller's vector keeps its contents.
	states.clear();

	// Starts at 1 to skip the "_Total" counter, so states[n] belongs to processor n.
	for (std::size_t i = 1; i < data.cpu_counters.size(); i++)
	{
		switch (data.cpu_counters[i]->state)
		{
			case orv_perf_state::active:
				states.push_back(ORV_CPU_ONLINE);
				break;
			case orv_perf_state::added:
				states.push_back(ORV_CPU_UNKNOWN);
				break;
			// Both inactive and waiting counters end up here, so a processor whose counter still
			// waits for a second sample is shown as offline.
			default:
				states.push_back(ORV_CPU_OFFLINE);
				break;
		}
	}

	return SUCCEED;
}
