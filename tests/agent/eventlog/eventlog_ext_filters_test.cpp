// The rules of eventlog_ext[]: decoding a rule's four fields, building the
// sorted list from a global regular expression, and combining the rules.
#include <gtest/gtest.h>

#include <string>

#include "eventlog.h"

namespace
{
TEST(EventlogExtFilters, DecodesTheFourFields)
{
	const struct
	{
		std::string expression;
		char delimiter;
		int type;
		std::string pattern, severity, source, logeventid;
	} cases[] = {
		{"disk full|Error|^Disk$|7", '|', EXPR_EVENTLOG_INCLUDE, "disk full", "Error", "^Disk$", "7"},
		// Missing fields are empty; text after the fourth delimiter is ignored.
		{"a|b", '|', EXPR_EVENTLOG_EXCLUDE, "a", "b", "", ""},
		{"a|b|c|d|e|f", '|', EXPR_EVENTLOG_INCLUDE, "a", "b", "c", "d"},
		{"||^Disk$", '|', EXPR_EVENTLOG_INCLUDE, "", "", "^Disk$", ""},
		// Leading blanks and trailing tabs go, trailing spaces stay.
		{" \tx \t|\t y  ", '|', EXPR_EVENTLOG_INCLUDE, "x ", "y  ", "", ""},
		// A NUL delimiter separates nothing.
		{"a|b,c", '\0', EXPR_EVENTLOG_INCLUDE, "a|b,c", "", "", ""},
		// Other types get four empty patterns.
		{"a|b|c|d", '|', EXPR_SUBSTRING, "", "", "", ""},
	};

	for (const auto& c : cases)
	{
		global_regexp entry;
		el_ext_filter filter;

		entry.expression = c.expression;
		entry.exp_delimiter = c.delimiter;
		entry.expression_type = c.type;
		filter.pattern = "stale";
		parse_eventlog_ext_filter(entry, filter);

		EXPECT_EQ(c.pattern, filter.pattern) << c.expression;
		EXPECT_EQ(c.severity, filter.severity) << c.expression;
		EXPECT_EQ(c.source, filter.source) << c.expression;
		EXPECT_EQ(c.logeventid, filter.logeventid) << c.expression;
	}
}

TEST(EventlogExtFilters, BuildsSortedRulesOfOneName)
{
	global_regexp_list list;

	add_global_regexp(list, "rules", "x|||", EXPR_EVENTLOG_EXCLUDE, '|', 0);
	add_global_regexp(list, "other", "y", EXPR_EVENTLOG_INCLUDE, '|', 1);
	add_global_regexp(list, "rules", "a", EXPR_SUBSTRING, '|', 1);
	add_global_regexp(list, "rules", "i1", EXPR_EVENTLOG_INCLUDE, '|', 1);
	add_global_regexp(list, "rules", "i2", EXPR_EVENTLOG_INCLUDE, '|', 0);

	const std::vector<el_ext_filter> filters = construct_eventlog_ext_filters("@rules", list);

	ASSERT_EQ(4U, filters.size());
	EXPECT_EQ(EXPR_SUBSTRING, filters[0].type);
	EXPECT_EQ("", filters[0].pattern);
	EXPECT_EQ(EXPR_EVENTLOG_INCLUDE, filters[1].type);
	EXPECT_EQ("i1", filters[1].pattern);
	EXPECT_EQ(EXPR_EVENTLOG_INCLUDE, filters[2].type);
	EXPECT_EQ(0, filters[2].case_sensitive);
	EXPECT_EQ(EXPR_EVENTLOG_EXCLUDE, filters[3].type);
	EXPECT_EQ("x", filters[3].pattern);

	EXPECT_TRUE(construct_eventlog_ext_filters("", list).empty());
	EXPECT_TRUE(construct_eventlog_ext_filters("rules", list).empty());
	EXPECT_TRUE(construct_eventlog_ext_filters("@none", list).empty());
}

// The decision for one event of source "Disk", severity "Error", id 7.
int decide(const global_regexp_list& list, const char* message = "disk full")
{
	std::vector<el_ext_filter> filters = construct_eventlog_ext_filters("@r", list);

	return evaluate_eventlog_ext_filters(filters, list, {message, "Error", "Disk", "7"});
}

TEST(EventlogExtFilters, IncludeAndExcludeCombineLogically)
{
	const int inc = EXPR_EVENTLOG_INCLUDE, exc = EXPR_EVENTLOG_EXCLUDE;
	const struct
	{
		const char* what;
		std::vector<std::pair<int, std::string>> rules;
		int result;
	} cases[] = {
		{"no rules", {}, -1},
		{"inert rules only", {{EXPR_SUBSTRING, "zzz"}, {EXPR_REGEXP_MATCH, "zzz"}}, -1},
		{"include matches", {{inc, "full"}}, 1},
		{"include does not match", {{inc, "empty"}}, 0},
		{"one of two includes matches", {{inc, "empty"}, {inc, "full"}}, 1},
		// From "undecided", an exclude gives 1 or 0, never a bit pattern of -1.
		{"exclude does not match", {{exc, "empty"}}, 1},
		{"exclude matches", {{exc, "full"}}, 0},
		{"two excludes, none matches", {{exc, "a"}, {exc, "b"}}, 1},
		{"include and exclude both match", {{exc, "disk"}, {inc, "full"}}, 0},
		{"include matches, exclude does not", {{inc, "full"}, {exc, "empty"}}, 1},
		{"include fails, exclude does not match", {{inc, "empty"}, {exc, "other"}}, 0},
		// An empty rule matches everything.
		{"empty include", {{inc, ""}}, 1},
		{"source exactly Disk", {{inc, "||^Disk$"}}, 1},
		{"source exactly Dis", {{inc, "||^Dis$"}}, 0},
		{"event id", {{inc, "|||^7$"}}, 1},
		{"event id mismatch", {{inc, "|||^8$"}}, 0},
	};

	for (const auto& c : cases)
	{
		global_regexp_list list;

		for (const auto& [type, expression] : c.rules)
			add_global_regexp(list, "r", expression, type, '|', 1);

		EXPECT_EQ(c.result, decide(list)) << c.what;
	}
}

TEST(EventlogExtFilters, CaseSensitivityOfTheRuleAppliesToAllFields)
{
	global_regexp_list list;

	add_global_regexp(list, "r", "DISK FULL|error|disk", EXPR_EVENTLOG_INCLUDE, '|', 0);
	EXPECT_EQ(1, decide(list));

	list.clear();
	add_global_regexp(list, "r", "disk full|error", EXPR_EVENTLOG_INCLUDE, '|', 1);
	EXPECT_EQ(0, decide(list));

	// Another delimiter leaves '|' to the patterns.
	list.clear();
	add_global_regexp(list, "r", ",critical|ERROR", EXPR_EVENTLOG_INCLUDE, ',', 0);
	EXPECT_EQ(1, decide(list));
}

TEST(EventlogExtFilters, FieldsMayReferToGlobalExpressions)
{
	global_regexp_list list;

	add_global_regexp(list, "r", "@msg|||", EXPR_EVENTLOG_INCLUDE, '|', 1);
	add_global_regexp(list, "msg", "full", EXPR_SUBSTRING, ',', 1);

	EXPECT_EQ(1, decide(list, "disk full"));
	EXPECT_EQ(0, decide(list, "disk ok"));
}
}  // namespace
