// The parameters of eventlog[] and eventlog_ext[] keys.
#include <utility>

#include "eventlog.h"
#include "orvcommon.h"
#include "log_item_key.h"

namespace
{
constexpr int eventlog_max_params = 7;
constexpr int eventlog_ext_max_params = 5;
constexpr uint64_t maxlines_min = 1, maxlines_max = 1000;

// maxlines and mode, which both keys report as their sixth and seventh
// parameter whatever their place.
int parse_limits(const std::string& maxlines, const std::string& mode, int max_lines_per_second,
		eventlog_params& params, std::string& error)
{
	if (maxlines.empty())
	{
		params.maxlines = max_lines_per_second;
	}
	else
	{
		uint32_t value;

		if (SUCCEED != orv_parse_unsigned(maxlines.c_str(), ORV_PARSE_UNLIMITED, &value, maxlines_min, maxlines_max))
		{
			error = "Invalid sixth parameter.";
			return FAIL;
		}

		params.maxlines = static_cast<int>(value);
	}

	if (mode.empty() || "all" == mode)
	{
		params.skip = false;
	}
	else if ("skip" == mode)
	{
		params.skip = true;
	}
	else
	{
		error = "Invalid seventh parameter.";
		return FAIL;
	}

	return SUCCEED;
}

// Each reads the parameters in order up to the first wrong one, whose
// message comes back.
int parse_eventlog(const char* key, int max_lines_per_second, eventlog_params& params, std::string& error)
{
	log_item_key p;

	if (SUCCEED != p.parse(key, eventlog_max_params, error))
		return FAIL;

	if ((params.log = p[0]).empty())
	{
		error = "Invalid first parameter.";
		return FAIL;
	}

	params.message = p[1];
	params.severity = p[2];
	params.source = p[3];
	params.event_id = p[4];

	params.parse.references = {params.message, params.severity, params.source, params.event_id};

	return parse_limits(p[5], p[6], max_lines_per_second, params, error);
}

int parse_eventlog_ext(const char* key, int max_lines_per_second, eventlog_params& params, std::string& error)
{
	log_item_key p;

	if (SUCCEED != p.parse(key, eventlog_ext_max_params, error))
		return FAIL;

	if ((params.log = p[0]).empty())
	{
		error = "Invalid first parameter.";
		return FAIL;
	}

	// A filter set names a global regular expression; a name without entries
	// filters nothing.
	params.filter = p[1];

	if (!params.filter.empty() && '@' != params.filter[0])
	{
		error = orv_format("Global regular expression \"%s\" does not exist.", params.filter.c_str() + 1);
		return FAIL;
	}

	return parse_limits(p[3], p[4], max_lines_per_second, params, error);
}

eventlog_params parsed(int (*parse)(const char*, int, eventlog_params&, std::string&), const char* key,
		int max_lines_per_second)
{
	eventlog_params params;
	std::string error;

	if (SUCCEED != parse(key, max_lines_per_second, params, error))
		params.parse.error = std::move(error);

	return params;
}
}  // namespace

eventlog_params parse_eventlog_key(const char* key, int max_lines_per_second)
{
	return parsed(parse_eventlog, key, max_lines_per_second);
}

eventlog_params parse_eventlog_ext_key(const char* key, int max_lines_per_second)
{
	return parsed(parse_eventlog_ext, key, max_lines_per_second);
}
