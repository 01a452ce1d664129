// PerfCounter definitions: a name, a quoted counter path and a history
// length, each reachable as "__UserPerfCounter[<name>]" through an alias.
#include "orvsysinfo.h"

#include <cstdlib>

#include "orvlog.h"
#include "orvperf.h"

namespace
{
constexpr std::size_t name_size = 2048, path_size = 2048, interval_size = 8;

// Adds the counter of one PerfCounter value; its name comes back in
// counter_name for the alias.
int add_counter(const char* value, std::string& counter_name, std::string& error)
{
	char name[name_size], counterpath[path_size], interval_text[interval_size];

	if (3 < orv_count_key_params(value))
	{
		error = "Required parameter missing.";
		return FAIL;
	}

	if (SUCCEED != orv_copy_key_param(value, 1, name, sizeof(name)))
	{
		error = "Cannot parse key.";
		return FAIL;
	}

	if (SUCCEED != orv_copy_key_param(value, 2, counterpath, sizeof(counterpath)))
	{
		error = "Cannot parse counter path.";
		return FAIL;
	}

	if (SUCCEED != orv_copy_key_param(value, 3, interval_text, sizeof(interval_text)))
	{
		error = "Cannot parse interval.";
		return FAIL;
	}

	// The configuration is UTF-8 throughout (the reader refuses anything
	// else), and so are counter paths inside the agent: the path is taken as
	// it is.
	std::string path(counterpath);

	if (SUCCEED != check_counter_path(path))
	{
		error = "Invalid counter path.";
		return FAIL;
	}

	unsigned interval;

	if (SUCCEED != orv_parse_unsigned(interval_text, ORV_PARSE_UNLIMITED, &interval, 1, ORV_PERF_MAX_INTERVAL))
	{
		error = "Interval out of range.";
		return FAIL;
	}

	if (nullptr == add_perf_counter(name, path.c_str(), static_cast<int>(interval), error))
	{
		if (error.empty())
			error = "Failed to add new performance counter.";
		return FAIL;
	}

	counter_name = name;
	return SUCCEED;
}

int add_alias(const std::string& name, std::string& error)
{
	return orv_alias_add(name.c_str(), orv_format("__UserPerfCounter[%s]", name.c_str()).c_str(), error);
}
}  // namespace

int orv_perf_counters_load(const std::vector<std::string>& values, std::string& error)
{
	for (const std::string& value : values)
	{
		std::string name, reason;

		if (SUCCEED != add_counter(value.c_str(), name, reason))
		{
			error = orv_format("cannot add performance counter \"%s\": %s", value.c_str(), reason.c_str());
			return FAIL;
		}

		// A name taken by an Alias fails with the alias message alone.
		if (SUCCEED != add_alias(name, error))
			return FAIL;
	}

	return SUCCEED;
}
