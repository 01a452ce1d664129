// The check of one log[] or logrt[] item: its parameters, the line budgets
// and the suppression of passing processing errors.
#include <cstdint>
#include <limits>
#include <utility>

#include "log_item_key.h"
#include "logfiles.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{
constexpr int max_params = 6;
constexpr uint64_t maxlines_min = 1, maxlines_max = 1000;
// Consecutive processing failures reported as success before the item
// becomes not supported.
constexpr int suppressed_errors_max = 3;

int64_t saturating_multiply(int64_t a, int64_t b)
{
	int64_t product;

	if (__builtin_mul_overflow(a, b, &product))
		return (0 > a) != (0 > b) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();

	return product;
}

// Reads the parameters in order up to the first wrong one, whose message
// comes back.
int parse_params(const char* key, int max_lines_per_second, logfile_params& params, std::string& error)
{
	log_item_key param;

	if (SUCCEED != param.parse(key, max_params, error))
		return FAIL;

	params.file = param[0];

	if (params.file.empty())
	{
		error = "Invalid first parameter.";
		return FAIL;
	}

	params.pattern = param[1];
	params.parse.references.push_back(params.pattern);

	params.encoding = param[2];
	orv_to_upper(params.encoding);

	const std::string maxlines = param[3];

	if (maxlines.empty())
	{
		params.maxlines = max_lines_per_second;
	}
	else
	{
		uint32_t value;

		if (SUCCEED != orv_parse_unsigned(maxlines.c_str(), ORV_PARSE_UNLIMITED, &value, maxlines_min, maxlines_max))
		{
			error = "Invalid fourth parameter.";
			return FAIL;
		}

		params.maxlines = static_cast<int>(value);
	}

	const std::string mode = param[4];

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
		error = "Invalid fifth parameter.";
		return FAIL;
	}

	params.output_template = param[5];

	return SUCCEED;
}
}  // namespace

logfile_params parse_logfile_key(const char* key, int max_lines_per_second)
{
	logfile_params params;
	std::string error;

	if (SUCCEED != parse_params(key, max_lines_per_second, params, error))
		params.parse.error = std::move(error);

	return params;
}

logfile_budget logfile_check_budget(int maxlines, int refresh)
{
	logfile_budget budget;

	budget.send = saturating_multiply(maxlines, refresh);
	budget.analyse = saturating_multiply(4, budget.send);

	return budget;
}

int process_logfile_item(const logfile_params& params, bool is_logrt, int refresh,
		const global_regexp_list& regexps, log_item_state& item, const logfile_sink& sink,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error)
{
	// Wrong parameters are the user's to mend: reported at once.
	if (SUCCEED != params.parse.verify(regexps, error))
		return FAIL;

	// Only mode "skip" starts a new item at the end of its log.
	if (!params.skip)
		item.skip_old_data = 0;

	logfile_budget budget = logfile_check_budget(params.maxlines, refresh);

	if (SUCCEED != process_logrt(is_logrt, params, regexps, item, budget, sink, lastlogsize_sent, mtime_sent, error))
	{
		item.suppressed_errors++;

		if (suppressed_errors_max > item.suppressed_errors)
		{
			orv_log(LOG_LEVEL_DEBUG, "suppressing log(rt) processing error #%d: %s", item.suppressed_errors,
					error.empty() ? "unknown error" : error.c_str());
			error.clear();
			return SUCCEED;
		}

		return FAIL;
	}

	item.suppressed_errors = 0;
	return SUCCEED;
}
