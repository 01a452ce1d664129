// perf_counter, __UserPerfCounter, and the items built on perf_counter:
// system.uptime and system.users.num.
#include "orvsysinfo.h"

#include "item_checks.h"

#include "orvlog.h"
#include "orvperf.h"

namespace
{
constexpr char no_information[] = "Cannot obtain performance information from collector.";
// Bytes of a counter path that are used.
constexpr std::size_t path_bytes = ORV_PERF_PATH_SIZE - 1;

int fail(orv_metric_result& result, const std::string& message)
{
	orv_result_set_msg(result, message);
	return METRIC_FAIL;
}

// perf_counter with one path built from an object and a counter index.
int perf_counter_by_index(unsigned object, unsigned counter, orv_metric_result& result)
{
	// Builds the request by hand, as if the key had been parsed: 2 and 674 become the path
	// "\2\674". No interval is added, so perf_counter_metric uses its default of 1.
	orv_item_request request;

	request.key = "perf_counter";
	orv_add_item_param(request, orv_format("\\%u\\%u", object, counter).c_str());

	return perf_counter_metric(request, result);
}
}  // namespace

int perf_counter_metric(const orv_item_request& request, orv_metric_result& result)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", "PERF_COUNTER");

	const int rc = [&]() {
		if (SUCCEED != orv_check_first_param(request, 2, result))
			return METRIC_FAIL;

		std::string counterpath(orv_item_param(request, 0));

		if (path_bytes < counterpath.size())
			counterpath.resize(path_bytes);

		unsigned interval = 1;

		if (!orv_item_param_is_default(request, 1) &&
				SUCCEED != orv_parse_unsigned(orv_item_param(request, 1), ORV_PARSE_UNLIMITED, &interval, 0, 2147483647))
		{
			return fail(result, "Invalid second parameter.");
		}

		if (1 > interval || ORV_PERF_MAX_INTERVAL < interval)
			return fail(result, "Interval out of range.");

		if (SUCCEED != check_counter_path(counterpath))
			return fail(result, "Invalid performance counter path.");

		double value = 0;
		std::string error;

		if (SUCCEED != get_perf_counter_value_by_path(counterpath.c_str(), static_cast<int>(interval), value, error))
			return fail(result, error.empty() ? no_information : error);

		orv_result_set_dbl(result, value);
		return METRIC_OK;
	}();

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", "PERF_COUNTER", METRIC_OK == rc ? "SUCCEED" : "FAIL");
	return rc;
}

int user_perf_counter_metric(const orv_item_request& request, orv_metric_result& result)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", "USER_PERF_COUNTER");

	// Only the name is taken: the interval was fixed when the PerfCounter definition was loaded.
	if (1 != request.param_count())
		return fail(result, "Invalid number of parameters.");

	if (orv_item_param_is_default(request, 0))
		return fail(result, "Invalid first parameter.");

	double value = 0;
	std::string error;

	if (SUCCEED != get_perf_counter_value_by_name(orv_item_param(request, 0), value, error))
		return fail(result, error.empty() ? no_information : error);

	orv_result_set_dbl(result, value);
	return METRIC_OK;
}

int system_uptime(const orv_item_request&, orv_metric_result& result)
{
	// System: System Up Time.
	if (METRIC_OK != perf_counter_by_index(2, 674, result))
	{
		// Drops the message left by perf_counter, so that the answer holds only this item's own
		// text.
		result = orv_metric_result();
		return fail(result, "Cannot obtain system information.");
	}

	// The counter arrives as a double and is truncated towards zero, so 1234.9 becomes 1234. The
	// conversion is stored beside the double in the same result.
	const uint64_t* seconds = orv_result_get_uint(result);

	if (nullptr == seconds)
	{
		result = orv_metric_result();
		return fail(result, "Invalid result. Unsigned integer is expected.");
	}

	// The pointer leads into result, so the number must be copied out before the reset below sets
	// that slot to 0. The reset removes the double, leaving the integer as the only form present.
	const uint64_t value = *seconds;

	result = orv_metric_result();
	orv_result_set_uint(result, value);
	return METRIC_OK;
}

// The answer stays a double, and on failure the message of perf_counter is passed on unchanged.
int system_users_num(const orv_item_request&, orv_metric_result& result)
{
	// Terminal Services: Total Sessions.
	return perf_counter_by_index(2176, 2178, result);
}
