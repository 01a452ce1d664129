// system.cpu.util, system.cpu.load, system.cpu.num and system.cpu.discovery:
// averages that the collector thread keeps.
#include "orvsysinfo.h"

#include <cstring>

#include "orvjson.h"
#include "orvperf.h"

namespace
{
constexpr char not_started[] = "Collector is not started.";
constexpr char no_information[] = "Cannot obtain performance information from collector.";

// The window of a mode parameter in seconds, or 0 when it is not one.
int mode_window(const orv_item_request& request, int i)
{
	// An absent or empty mode takes the same window as "avg1", so the strcmp calls below get a
	// non-null string.
	if (orv_item_param_is_default(request, i))
		return 60;

	const char* mode = orv_item_param(request, i);

	if (0 == std::strcmp(mode, "avg1"))
		return 60;
	if (0 == std::strcmp(mode, "avg5"))
		return 300;
	if (0 == std::strcmp(mode, "avg15"))
		return 900;

	return 0;
}

// A defaulted parameter counts as a match, so value must be the item's default. When this returns
// false the parameter is present and not empty, and callers pass it on to strcmp or the number
// parser without a null check.
bool param_is(const orv_item_request& request, int i, const char* value)
{
	return orv_item_param_is_default(request, i) || 0 == std::strcmp(orv_item_param(request, i), value);
}

int fail(orv_metric_result& result, const std::string& message)
{
	orv_result_set_msg(result, message);
	return METRIC_FAIL;
}

// Turns a collector call into the handler's answer. The value is used only when rc is SUCCEED; on
// failure the collector's own reason is the message, or the general text when it gave none.
int collector_answer(int rc, double value, const std::string& error, orv_metric_result& result)
{
	if (SUCCEED != rc)
		return fail(result, error.empty() ? no_information : error);

	orv_result_set_dbl(result, value);
	return METRIC_OK;
}
}  // namespace

int system_cpu_util(const orv_item_request& request, orv_metric_result& result)
{
	if (!cpu_collector_started())
		return fail(result, not_started);

	if (3 < request.param_count())
		return fail(result, "Too many parameters.");

	// -1 asks for all CPUs together; it stays when the first parameter is "all", empty or absent.
	int cpu = -1;

	if (!param_is(request, 0, "all"))
	{
		unsigned number;
		const int count = cpu_collector_cpu_count();

		// The count must be tested before the parse: with no CPUs, count - 1 would be -1 and
		// become a huge upper bound as uint64_t. With 4 CPUs the numbers 0 to 3 are accepted.
		if (0 >= count || SUCCEED != orv_parse_unsigned(orv_item_param(request, 0), ORV_PARSE_UNLIMITED, &number, 0,
				static_cast<uint64_t>(count - 1)))
		{
			return fail(result, "Invalid first parameter.");
		}

		cpu = static_cast<int>(number);
	}

	if (!param_is(request, 1, "system"))
		return fail(result, "Invalid second parameter.");

	const int window = mode_window(request, 2);

	// Every accepted mode gives at least 60 seconds, so 0 can only mean an unknown mode.
	if (0 == window)
		return fail(result, "Invalid third parameter.");

	double value = 0;
	std::string error;
	const int rc = get_cpu_util(cpu, window, value, error);

	return collector_answer(rc, value, error, result);
}

int system_cpu_load(const orv_item_request& request, orv_metric_result& result)
{
	if (!cpu_collector_started())
		return fail(result, not_started);

	if (2 < request.param_count())
		return fail(result, "Too many parameters.");

	int divisor = 1;

	if (!param_is(request, 0, "all"))
	{
		if (0 != std::strcmp(orv_item_param(request, 0), "percpu"))
			return fail(result, "Invalid first parameter.");

		// "percpu" spreads the total load over the CPUs: a load of 6.0 on 4 CPUs is answered as
		// 1.5. A count of 0 or less ends the item here, before it could be used as a divisor.
		divisor = orv_cpu_count();

		if (0 >= divisor)
			return fail(result, "Cannot obtain number of CPUs.");
	}

	const int window = mode_window(request, 1);

	if (0 == window)
		return fail(result, "Invalid second parameter.");

	double value = 0;
	std::string error;
	const int rc = get_cpu_load(window, value, error);

	// The division runs even when the call failed, but collector_answer drops the value in that
	// case.
	return collector_answer(rc, value / divisor, error, result);
}

int system_cpu_num(const orv_item_request& request, orv_metric_result& result)
{
	if (1 < request.param_count())
		return fail(result, "Too many parameters.");

	if (!param_is(request, 0, "online"))
		return fail(result, "Invalid first parameter.");

	// The count does not come from the collector's averages, so unlike util and load this item
	// does not ask whether the collector is started.
	orv_result_set_uint(result, static_cast<uint64_t>(orv_cpu_count()));
	return METRIC_OK;
}

int system_cpu_discovery(const orv_item_request&, orv_metric_result& result)
{
	std::vector<int> states;

	// A failure to get the states is reported as a collector that is not started. The request's
	// parameters are ignored, so extra ones are not refused.
	if (SUCCEED != get_cpu_states(states))
		return fail(result, not_started);

	orv_json_writer json;

	orv_json_writer_init(json, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(json, "data");

	for (std::size_t i = 0; i < states.size(); i++)
	{
		// Any state other than online and unknown is reported as offline.
		const char* status = ORV_CPU_ONLINE == states[i] ? "online"
				: ORV_CPU_UNKNOWN == states[i]           ? "unknown"
														 : "offline";

		// One unnamed object per CPU goes into the array; the number is the index in states,
		// counting from 0.
		orv_json_put_object(json, nullptr);
		orv_json_put_uint64(json, "{#CPU.NUMBER}", i);
		orv_json_put_value(json, "{#CPU.STATUS}", status, orv_json_kind::text);
		orv_json_close_level(json);
	}

	orv_result_set_str(result, std::string_view(json.buffer, json.size));
	return METRIC_OK;
}
