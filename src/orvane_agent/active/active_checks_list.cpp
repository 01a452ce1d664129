// The list of active checks as the server sends it: the answer's checks, the
// items it names, those it no longer names, and the global regular
// expressions that come with it.
#include "active_checks.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{
// Every field of the answer is read into a buffer of this size: a longer
// text counts as missing.
constexpr size_t field_size = 2048;

// The text of a string, number or null (empty) pair, or nothing when the pair
// is missing, of another type, or does not fit.
std::optional<std::string> get_field(const orv_json_span& object, const char* name)
{
	char buf[field_size];

	if (SUCCEED != orv_json_get_value(object, name, buf, sizeof(buf)))
		return std::nullopt;

	return std::string(buf);
}

// A field that is missing or empty.
std::optional<std::string> get_nonempty_field(const orv_json_span& object, const char* name)
{
	std::optional<std::string> value = get_field(object, name);

	if (value && value->empty())
		return std::nullopt;

	return value;
}

void warn_missing(const char* name)
{
	orv_log(LOG_LEVEL_WARNING, "cannot retrieve value of tag \"%s\"", name);
}

// A decimal integer read the way the C library reads one: leading white
// space, an optional sign, then the digits up to the first other character
// (none give 0). A value beyond [low, high] sets overflow and is saturated.
long long leading_integer(const char* text, long long low, long long high, bool& overflow)
{
	const char* p = text;

	overflow = false;
	while (0 != std::isspace(static_cast<unsigned char>(*p)))
		p++;

	const bool negative = '-' == *p;

	if ('-' == *p || '+' == *p)
		p++;

	// the magnitude, kept below a bound that no limit reaches
	const unsigned long long bound = static_cast<unsigned long long>(LLONG_MAX) + 1;
	unsigned long long magnitude = 0;

	for (; 0 != std::isdigit(static_cast<unsigned char>(*p)); p++)
	{
		if (bound / 10 < magnitude || bound - static_cast<unsigned long long>(*p - '0') < magnitude * 10)
			overflow = true;
		else
			magnitude = magnitude * 10 + static_cast<unsigned long long>(*p - '0');
	}

	if (!overflow)
	{
		if (negative && magnitude <= bound)
		{
			const long long value = bound == magnitude ? LLONG_MIN : -static_cast<long long>(magnitude);

			if (low <= value)
				return value;
		}
		else if (!negative && magnitude <= static_cast<unsigned long long>(high))
			return static_cast<long long>(magnitude);
	}

	overflow = true;
	return negative ? low : high;
}

int leading_int(const char* text, bool& overflow)
{
	return static_cast<int>(leading_integer(text, INT_MIN, INT_MAX, overflow));
}

int leading_int(const std::string& text)
{
	bool overflow;

	return leading_int(text.c_str(), overflow);
}

// An update interval that does not fit an int is no valid interval: it
// becomes 0, which the check refuses as an incorrect interval.
int parse_delay(const std::string& text)
{
	bool overflow;
	const int delay = leading_int(text.c_str(), overflow);

	return overflow ? 0 : delay;
}

// Only JSON white space (or nothing at all).
bool is_blank(const char* text)
{
	while (nullptr != std::strchr(" \t\n\r", *text) && '\0' != *text)
		text++;

	return '\0' == *text;
}

void log_parse_error()
{
	orv_log(LOG_LEVEL_ERR, "cannot parse list of active checks: %s", orv_json_last_error());
}

void log_parse_error(const char* detail, const char* at)
{
	orv_log(LOG_LEVEL_ERR, "cannot parse list of active checks: %s \"%.64s\"", detail, at);
}

// Opens the element at pos of array, which must be an object.
int open_object(const orv_json_span& array, const char* pos, orv_json_span& object)
{
	// The text is validated: an opening brace always has its closing one.
	if ('{' != *pos || SUCCEED != orv_json_open_span(array, pos, object))
	{
		log_parse_error("Can't open JSON object", pos);
		return FAIL;
	}

	return SUCCEED;
}

// Opens the array at pos, the value of a pair of the answer. FAIL when it is
// no array.
int open_array_at(const orv_json_span& answer, const char* pos, orv_json_span& array)
{
	if ('[' != *pos || SUCCEED != orv_json_open_span(answer, pos, array))
	{
		log_parse_error("Can't open JSON array", pos);
		return FAIL;
	}

	return SUCCEED;
}

// Opens the array named name in the answer. FAIL when it is missing or is
// no array.
int open_array(const orv_json_span& answer, const char* name, orv_json_span& array)
{
	const char* pos = orv_json_find_pair(answer, name);

	if (nullptr == pos)
	{
		log_parse_error();
		return FAIL;
	}

	return open_array_at(answer, pos, array);
}

// Reads the answer's "response". FAIL when it is missing, or is no string,
// number or null that fits.
int read_response(const orv_json_span& answer, char (&response)[field_size])
{
	const char* pos = orv_json_find_pair(answer, "response");

	if (nullptr == pos)
	{
		log_parse_error();
		return FAIL;
	}

	if (nullptr == orv_json_copy_scalar(pos, response, sizeof(response), nullptr))
	{
		log_parse_error("Can't read value of pair with name", "response");
		return FAIL;
	}

	return SUCCEED;
}

// One element of "data": the item is added unless a field is missing.
void take_check(active_checks_state& st, const orv_json_span& object, std::unordered_set<std::string>& received)
{
	const std::optional<std::string> key = get_nonempty_field(object, "key");

	if (!key)
		return warn_missing("key");

	const std::string key_orig = get_nonempty_field(object, "key_orig").value_or(*key);
	const std::optional<std::string> delay = get_nonempty_field(object, "delay");

	if (!delay)
		return warn_missing("delay");

	const std::optional<std::string> lastlogsize_text = get_field(object, "lastlogsize");
	uint64_t lastlogsize = 0;

	if (!lastlogsize_text ||
			SUCCEED != orv_parse_unsigned(lastlogsize_text->c_str(), ORV_PARSE_UNLIMITED, &lastlogsize))
	{
		return warn_missing("lastlogsize");
	}

	const std::optional<std::string> mtime_text = get_nonempty_field(object, "mtime");
	int64_t mtime = 0;

	if (!mtime_text)
		warn_missing("mtime");
	else
	{
		// modification times go past 2038: read them whole
		bool overflow;

		mtime = leading_integer(mtime_text->c_str(), LLONG_MIN, LLONG_MAX, overflow);
	}

	add_check(st, orv_resolve_alias(key->c_str()), key_orig.c_str(), parse_delay(*delay), lastlogsize, mtime);
	received.insert(key_orig);
}

// An unsupported log[] item in "skip" mode stays while the server leaves it
// out of the list, so that it keeps its position through that period.
bool kept_while_unlisted(const active_metric& metric)
{
	if (0 == (metric.flags & ACTIVE_FLAG_LOG) || ITEM_STATE_NOTSUPPORTED != metric.state ||
			0 != metric.log.skip_old_data)
	{
		return false;
	}

	std::string name;
	std::string raw;

	if (orv_key_form::with_params != orv_split_item_key(metric.key.c_str(), name, raw))
		return false;

	const int count = orv_count_key_params(raw.c_str());

	if (5 != count && 6 != count)
		return false;

	const std::optional<std::string> mode = orv_dup_key_param(raw.c_str(), 5);

	return mode && "skip" == *mode;
}

// The parameters of key for the check that the kind bits choose.
log_item_params parse_params(unsigned char flags, const char* key, int max_lines_per_second)
{
	if (0 != (flags & (ACTIVE_FLAG_LOG | ACTIVE_FLAG_LOGRT)))
		return parse_logfile_key(key, max_lines_per_second);

	if (0 != (flags & ACTIVE_FLAG_EVENTLOG))
		return parse_eventlog_key(key, max_lines_per_second);

	if (0 != (flags & ACTIVE_FLAG_EVENTLOG_EXT))
		return parse_eventlog_ext_key(key, max_lines_per_second);

	return std::monostate{};
}

// received is a set: a list of many items is matched without comparing each
// item with every key received.
void remove_unlisted(active_checks_state& st, const std::unordered_set<std::string>& received)
{
	for (size_t i = 0; i < st.metrics.size();)
	{
		const active_metric& metric = *st.metrics[i];

		if (received.end() != received.find(metric.key_orig) || kept_while_unlisted(metric))
		{
			i++;
			continue;
		}

		// The last record takes the gap, and the same index is looked at again.
		st.metrics_by_key.erase(metric.key_orig);
		st.metrics[i] = std::move(st.metrics.back());
		st.metrics.pop_back();
	}
}

// One element of "regexp": added unless a field is missing.
void take_regexp(active_checks_state& st, const orv_json_span& object)
{
	const std::optional<std::string> name = get_field(object, "name");

	if (!name)
		return warn_missing("name");

	const std::optional<std::string> expression = get_nonempty_field(object, "expression");

	if (!expression)
		return warn_missing("expression");

	const std::optional<std::string> type = get_nonempty_field(object, "expression_type");

	if (!type)
		return warn_missing("expression_type");

	const std::optional<std::string> delimiter = get_field(object, "exp_delimiter");

	if (!delimiter)
		return warn_missing("exp_delimiter");

	const std::optional<std::string> case_sensitive = get_nonempty_field(object, "case_sensitive");

	if (!case_sensitive)
		return warn_missing("case_sensitive");

	add_global_regexp(st.regexps, *name, *expression, leading_int(*type), delimiter->empty() ? '\0' : (*delimiter)[0],
			leading_int(*case_sensitive));
}

int take_regexps(active_checks_state& st, const orv_json_span& answer)
{
	clear_global_regexps(st.regexps);

	// An answer without expressions is complete: the pair is looked up once.
	const char* pos = orv_json_find_pair(answer, "regexp");

	if (nullptr == pos)
		return SUCCEED;

	orv_json_span array;

	if (SUCCEED != open_array_at(answer, pos, array))
		return FAIL;

	for (const char* p = orv_json_next_element(array, nullptr); nullptr != p; p = orv_json_next_element(array, p))
	{
		orv_json_span object;

		if (SUCCEED != open_object(array, p, object))
			return FAIL;

		take_regexp(st, object);
	}

	return SUCCEED;
}
// A valid answer: refused, or its checks and expressions taken.
int apply_answer(active_checks_state& st, const orv_json_span& answer, const char* host, unsigned short port)
{
	char response[field_size];

	if (SUCCEED != read_response(answer, response))
		return FAIL;

	if (0 != std::strcmp(response, "success"))
	{
		if (const std::optional<std::string> info = get_field(answer, "info"))
			orv_log(LOG_LEVEL_WARNING, "no active checks on server [%s:%hu]: %s", host, port, info->c_str());
		else
			orv_log(LOG_LEVEL_WARNING, "no active checks on server");

		return FAIL;
	}

	orv_json_span data;

	if (SUCCEED != open_array(answer, "data", data))
		return FAIL;

	std::unordered_set<std::string> received;

	for (const char* p = orv_json_next_element(data, nullptr); nullptr != p; p = orv_json_next_element(data, p))
	{
		orv_json_span object;

		// What came before stays added; nothing is removed.
		if (SUCCEED != open_object(data, p, object))
			return FAIL;

		take_check(st, object, received);
	}

	remove_unlisted(st, received);

	return take_regexps(st, answer);
}
}  // namespace

void init_active_metrics(active_checks_state& st)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	if (nullptr == st.buffer)
	{
		orv_log(LOG_LEVEL_DEBUG, "buffer: first allocation for %d elements", st.settings.buffer_size);
		st.buffer = std::make_unique<value_buffer>(st.settings);
	}

	st.metrics.clear();
	st.metrics_by_key.clear();
	clear_global_regexps(st.regexps);

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}

void free_active_metrics(active_checks_state& st)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	clear_global_regexps(st.regexps);
	st.metrics.clear();
	st.metrics_by_key.clear();

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}

void add_check(active_checks_state& st, const char* key, const char* key_orig, int refresh, uint64_t lastlogsize,
		int64_t mtime)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() key:'%s' refresh:%d lastlogsize:%" PRIu64 " mtime:%" PRId64 "", __func__, key, refresh,
			lastlogsize, mtime);

	if (const auto found = st.metrics_by_key.find(key_orig); st.metrics_by_key.end() != found)
	{
		active_metric& metric = *found->second;

		// A new alias target is a new item to follow: its log position
		// starts over from what the server says. The kind flags stay.
		if (metric.key != key)
		{
			metric.key = key;
			metric.log.lastlogsize = lastlogsize;
			metric.log.mtime = mtime;
			metric.log.large_record = 0;
			metric.log.file_id_mode = LOGFILE_ID_NONE;
			metric.log.suppressed_errors = 0;
			metric.log.logfiles.clear();
			metric.params = parse_params(metric.flags, key, st.settings.max_lines_per_second);
		}

		if (metric.refresh != refresh)
		{
			metric.nextcheck = 0;
			metric.refresh = refresh;
		}

		if (ITEM_STATE_NOTSUPPORTED == metric.state)
			metric.retry_unsupported = 1;

		orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
		return;
	}

	auto metric = std::make_unique<active_metric>();

	metric->key = key;
	metric->key_orig = key_orig;
	metric->refresh = refresh;
	metric->nextcheck = 0;
	// A log item goes on after the last line it stored in the buffer file:
	// those lines are on their way already.
	if (const auto stored = st.stored_positions.find(key_orig); st.stored_positions.end() != stored)
	{
		lastlogsize = stored->second.lastlogsize;
		mtime = stored->second.mtime;
		st.stored_positions.erase(stored);
		metric->log.skip_old_data = 0;
	}
	else
	{
		metric->log.skip_old_data = 0 == lastlogsize ? 1 : 0;
	}

	metric->log.lastlogsize = lastlogsize;
	metric->log.mtime = mtime;
	metric->flags = ACTIVE_FLAG_NEW;

	if (0 == std::strncmp(key, "log[", 4))
		metric->flags |= ACTIVE_FLAG_LOG;
	else if (0 == std::strncmp(key, "logrt[", 6))
		metric->flags |= ACTIVE_FLAG_LOGRT;
	else if (0 == std::strncmp(key, "eventlog[", 9))
		metric->flags |= ACTIVE_FLAG_EVENTLOG;
	else if (0 == std::strncmp(key, "eventlog_ext[", 13))
		metric->flags |= ACTIVE_FLAG_EVENTLOG_EXT;

	metric->params = parse_params(metric->flags, key, st.settings.max_lines_per_second);

	st.metrics_by_key.emplace(metric->key_orig, metric.get());
	st.metrics.push_back(std::move(metric));

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}

int parse_list_of_checks(active_checks_state& st, const char* text, const char* host, unsigned short port)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	orv_json_span answer;
	int ret = FAIL;

	if (SUCCEED != orv_json_parse_text(text, answer))
	{
		// An empty answer fails without a reason of its own: the syntax
		// check gives it one.
		if (is_blank(text))
			orv_json_check_syntax(text);
		log_parse_error();
	}
	else
		ret = apply_answer(st, answer, host, port);

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}
