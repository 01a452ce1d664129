// The include and exclude rules of eventlog_ext[]: built from the entries of
// one global regular expression, each with four field patterns, and combined
// per event as logical operations.
#include <algorithm>
#include <string_view>

#include "eventlog.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// One field of a rule's expression: leading blanks and trailing tabs go,
// trailing spaces stay.
std::string decode_field(std::string_view field)
{
	const size_t start = field.find_first_not_of(" \t");

	if (std::string_view::npos == start)
		return {};

	field.remove_prefix(start);

	while (!field.empty() && '\t' == field.back())
		field.remove_suffix(1);

	return std::string(field);
}

void decode_filter(const global_regexp& entry, el_ext_filter& filter)
{
	std::string* fields[] = {&filter.pattern, &filter.severity, &filter.source, &filter.logeventid};
	std::string_view rest = entry.expression;

	for (int level = 0; level < 4; level++)
	{
		size_t end = rest.size();

		// A NUL delimiter separates nothing: the whole text is the pattern.
		if ('\0' != entry.exp_delimiter)
			end = std::min(end, rest.find(entry.exp_delimiter));

		*fields[level] = decode_field(rest.substr(0, end));
		orv_log(LOG_LEVEL_DEBUG, "%s() string: %s, level = %d, filter = %s", __func__,
				std::string(rest).c_str(), level, fields[level]->c_str());

		if (end >= rest.size())
			break;

		rest.remove_prefix(end + 1);
	}
}

bool filter_matches(const el_ext_filter& f, const global_regexp_list& regexps, const eventlog_fields& fields)
{
	const int cs = f.case_sensitive;

	return SUCCEED == match_pattern(regexps, fields.message, f.pattern.c_str(), cs) &&
			SUCCEED == match_pattern(regexps, fields.severity, f.severity.c_str(), cs) &&
			SUCCEED == match_pattern(regexps, fields.source, f.source.c_str(), cs) &&
			SUCCEED == match_pattern(regexps, fields.event_id, f.logeventid.c_str(), cs);
}
}  // namespace

void parse_eventlog_ext_filter(const global_regexp& entry, el_ext_filter& filter)
{
	filter.pattern.clear();
	filter.severity.clear();
	filter.source.clear();
	filter.logeventid.clear();

	if (EXPR_EVENTLOG_INCLUDE != entry.expression_type && EXPR_EVENTLOG_EXCLUDE != entry.expression_type)
		return;

	orv_log(LOG_LEVEL_DEBUG, "%s(): About to decode for expression: %s", __func__, entry.expression.c_str());
	decode_filter(entry, filter);
}

std::vector<el_ext_filter> construct_eventlog_ext_filters(const std::string& filter_set,
		const global_regexp_list& regexps)
{
	orv_log(LOG_LEVEL_DEBUG, "%s(): constructing filter for pattern -> %s", __func__, filter_set.c_str());

	std::vector<el_ext_filter> filters;

	if (filter_set.empty() || '@' != filter_set[0])
		return filters;

	const std::string_view name = std::string_view(filter_set).substr(1);

	for (const global_regexp& entry : regexps)
	{
		if (entry.name != name)
			continue;

		el_ext_filter& filter = filters.emplace_back();

		filter.type = entry.expression_type;
		filter.case_sensitive = entry.case_sensitive;
		parse_eventlog_ext_filter(entry, filter);
	}

	// Include rules before exclude rules, each group in list order.
	std::stable_sort(filters.begin(), filters.end(),
			[](const el_ext_filter& a, const el_ext_filter& b) { return a.type < b.type; });

	return filters;
}

int evaluate_eventlog_ext_filters(std::vector<el_ext_filter>& filters, const global_regexp_list& regexps,
		const eventlog_fields& fields)
{
	int result = -1;

	for (el_ext_filter& f : filters)
		f.res = 0;

	for (size_t i = 0; i < filters.size(); i++)
	{
		el_ext_filter& f = filters[i];

		if (EXPR_EVENTLOG_INCLUDE == f.type || EXPR_EVENTLOG_EXCLUDE == f.type)
			f.res = filter_matches(f, regexps, fields) ? 1 : 0;

		// Logical, not bitwise: "nothing decided yet" (-1) must never leak
		// into an AND or OR as a set of bits.
		if (EXPR_EVENTLOG_INCLUDE == f.type)
			result = (-1 == result) ? f.res : ((1 == result || 1 == f.res) ? 1 : 0);
		else if (EXPR_EVENTLOG_EXCLUDE == f.type)
			result = (0 != result && 0 == f.res) ? 1 : 0;

		orv_log(LOG_LEVEL_DEBUG, "el_ext_filters[%d].type = %d, el_ext_filters[%d].res = %d, combined_result = %d",
				static_cast<int>(i), f.type, static_cast<int>(i), f.res, result);
	}

	return result;
}
