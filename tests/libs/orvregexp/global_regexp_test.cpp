// Substring tests, expression types, global regular expressions referred to
// as "@name", and the outputs of match_pattern_ex().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvregexp.h"

namespace
{

// Sensitivity 1 compares exactly and 0 ignores case. The value 2 finds nothing, so even the empty
// expression, which is otherwise found in any text including an empty one, fails with it. The last
// row checks that bytes outside ASCII still compare equal when case is ignored.
TEST(StringContains, Table)
{
	const struct
	{
		const char* text;
		const char* expression;
		int case_sensitive;
		int expected;
	} cases[] = {
		{"An Error here", "Error", 1, SUCCEED},
		{"An Error here", "error", 1, FAIL},
		{"An Error here", "error", 0, SUCCEED},
		{"An Error here", "ERROR", 0, SUCCEED},
		{"An Error here", "Error", 2, FAIL},
		{"An Error here", "", 2, FAIL},
		{"An Error here", "", 1, SUCCEED},
		{"", "", 1, SUCCEED},
		{"", "", 0, SUCCEED},
		{"", "x", 0, FAIL},
		{"", "x", 1, FAIL},
		{"abc", "abcd", 0, FAIL},
		{"abc", "abcd", 1, FAIL},
		{"x\xc3\xa9x", "\xc3\xa9", 0, SUCCEED},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.text) + " / " + c.expression + " / " + std::to_string(c.case_sensitive));
		EXPECT_EQ(c.expected, string_contains(c.text, c.expression, c.case_sensitive));
	}
}

// The expression is split at the delimiter and one element found is enough. With a delimiter that
// does not occur in it, the expression stays whole: "a,b" split at ';' is found in "x a,b x" but
// not in "xbx". Sensitivity follows the same rules as string_contains(), so 2 fails here too.
TEST(StringContainsAny, Table)
{
	const struct
	{
		const char* text;
		const char* expression;
		int case_sensitive;
		char delimiter;
		int expected;
	} cases[] = {
		{"xbx", "a,b", 1, ',', SUCCEED},
		{"xax", "a,b", 1, ',', SUCCEED},
		{"xcx", "a,b", 1, ',', FAIL},
		{"xbx", "a,b", 1, ';', FAIL},
		{"x a,b x", "a,b", 1, ';', SUCCEED},
		{"xBx", "a,b", 0, ',', SUCCEED},
		{"xBx", "a,b", 1, ',', FAIL},
		{"xbx", "a,b", 2, ',', FAIL},
		// an empty element is found everywhere, an empty expression nowhere
		{"zzz", "a,,b", 1, ',', SUCCEED},
		{"zzz", "a,", 1, ',', SUCCEED},
		{"zzz", ",a", 0, ',', SUCCEED},
		{"zzz", "", 1, ',', FAIL},
		{"", "", 0, ',', FAIL},
		// a NUL delimiter separates nothing
		{"x a,b x", "a,b", 1, '\0', SUCCEED},
		{"xbx", "a,b", 1, '\0', FAIL},
	};

	for (const auto& c : cases)
	{
		// to_string() prints the delimiter as its character code, so the NUL rows show 0 in the
		// trace instead of putting a NUL byte into the message.
		SCOPED_TRACE(std::string(c.text) + " / " + c.expression + " / " + std::to_string(c.case_sensitive) +
				" / " + std::to_string(c.delimiter));
		EXPECT_EQ(c.expected, string_contains_any(c.text, c.expression, c.case_sensitive, c.delimiter));
	}
}

TEST(GlobalRegexp, AddKeepsOrderAndCopiesClearEmpties)
{
	global_regexp_list list;
	std::string name = "errors";
	std::string expression = "fail";

	add_global_regexp(list, name, expression, EXPR_SUBSTRING, ',', 0);
	add_global_regexp(list, "other", "x|y", EXPR_REGEXP_MATCH, '\0', 1);
	// A repeated name is appended as a further entry and does not replace the first one. The
	// sensitivity 258 is 256 + 2, so the low byte that is kept is 2.
	add_global_regexp(list, name, "a;b", EXPR_ANY_SUBSTRING, ';', 258);
	// Changing the caller's strings after the calls shows that the list holds its own copies; an
	// entry that referred to them would now read "changed".
	name = "changed";
	expression = "changed";

	// An assertion and not an expectation, because the lines below index up to list[2] and must
	// not run on a shorter list.
	ASSERT_EQ(3u, list.size());
	EXPECT_EQ("errors", list[0].name);
	EXPECT_EQ("fail", list[0].expression);
	EXPECT_EQ(EXPR_SUBSTRING, list[0].expression_type);
	EXPECT_EQ(',', list[0].exp_delimiter);
	EXPECT_EQ(0, list[0].case_sensitive);
	EXPECT_EQ("other", list[1].name);
	EXPECT_EQ(EXPR_REGEXP_MATCH, list[1].expression_type);
	EXPECT_EQ(';', list[2].exp_delimiter);
	EXPECT_EQ(2, list[2].case_sensitive);  // kept as a byte

	EXPECT_TRUE(global_regexp_exists(list, "errors"));
	// "error" is a prefix of the stored "errors", so this fails if names are compared by prefix
	// instead of whole.
	EXPECT_FALSE(global_regexp_exists(list, "error"));

	clear_global_regexps(list);
	EXPECT_TRUE(list.empty());
	EXPECT_FALSE(global_regexp_exists(list, "errors"));
}

TEST(GlobalRegexp, MissingReferenceMessage)
{
	global_regexp_list list;

	add_global_regexp(list, "known", "x", EXPR_SUBSTRING, ',', 1);

	std::string error;

	EXPECT_EQ(SUCCEED, check_global_regexp_reference(list, "@known", error));
	// Only the existence of a referenced name is checked. Text without a leading "@" passes even
	// if, like this unmatched parenthesis, it would not compile.
	EXPECT_EQ(SUCCEED, check_global_regexp_reference(list, "plain (regexp", error));
	EXPECT_EQ(SUCCEED, check_global_regexp_reference(list, "", error));
	EXPECT_EQ(SUCCEED, check_global_regexp_reference(list, nullptr, error));
	// The successful checks above have put no text into the error.
	EXPECT_EQ("", error);
	EXPECT_EQ(FAIL, check_global_regexp_reference(list, "@unknown", error));
	EXPECT_EQ("Global regular expression \"unknown\" does not exist.", error);
	// A lone "@" refers to the empty name, which this list does not hold, so the quotes in the
	// message are empty.
	EXPECT_EQ(FAIL, check_global_regexp_reference(list, "@", error));
	EXPECT_EQ("Global regular expression \"\" does not exist.", error);
}

// A table row for one add_global_regexp() call, with the fields in the order of its parameters.
struct entry
{
	const char* name;
	const char* expression;
	// A plain int, so that rows can also hold values such as 5 and -1, which are expected to fail.
	int type;
	char delimiter;
	int case_sensitive;
};

// Keeps the order of the entries and any repeated names. Both matter: all entries of a name are
// evaluated together, and the last successful regular expression among them decides the output.
global_regexp_list make_list(const std::vector<entry>& entries)
{
	global_regexp_list list;

	for (const entry& e : entries)
		add_global_regexp(list, e.name, e.expression, e.type, e.delimiter, e.case_sensitive);

	return list;
}

// One entry of each type under the name "n", evaluated against texts.
TEST(GlobalRegexp, ExpressionTypes)
{
	// The negated types turn round the result of the plain ones, even where that result comes from
	// an unusable setting. Sensitivity 3 finds no substring, so EXPR_NO_SUBSTRING succeeds on
	// "debug" itself; "(" does not compile and so matches nothing, so EXPR_REGEXP_NO_MATCH
	// succeeds. For regular expressions 2 is simply case-sensitive. The event log types fail even
	// though the text equals the expression.
	const struct
	{
		entry e;
		const char* text;
		int expected;
	} cases[] = {
		{{"n", "error", EXPR_SUBSTRING, ',', 1}, "an error", SUCCEED},
		{{"n", "error", EXPR_SUBSTRING, ',', 1}, "an ERROR", FAIL},
		{{"n", "error", EXPR_SUBSTRING, ',', 0}, "an ERROR", SUCCEED},
		{{"n", "error", EXPR_SUBSTRING, ',', 2}, "an error", FAIL},
		{{"n", "a,b", EXPR_ANY_SUBSTRING, ',', 1}, "xbx", SUCCEED},
		{{"n", "a,b", EXPR_ANY_SUBSTRING, ';', 1}, "xbx", FAIL},
		{{"n", "a,,b", EXPR_ANY_SUBSTRING, ',', 1}, "zzz", SUCCEED},
		{{"n", "debug", EXPR_NO_SUBSTRING, ',', 1}, "error debug", FAIL},
		{{"n", "debug", EXPR_NO_SUBSTRING, ',', 1}, "error DEBUG", SUCCEED},
		{{"n", "debug", EXPR_NO_SUBSTRING, ',', 0}, "error DEBUG", FAIL},
		{{"n", "debug", EXPR_NO_SUBSTRING, ',', 3}, "debug", SUCCEED},
		{{"n", "^err(or)?$", EXPR_REGEXP_MATCH, ',', 1}, "x\nerror\ny", SUCCEED},
		{{"n", "^err(or)?$", EXPR_REGEXP_MATCH, ',', 1}, "ERROR", FAIL},
		{{"n", "^err(or)?$", EXPR_REGEXP_MATCH, ',', 0}, "ERROR", SUCCEED},
		{{"n", "^err(or)?$", EXPR_REGEXP_MATCH, ',', 2}, "ERROR", FAIL},
		{{"n", "(", EXPR_REGEXP_MATCH, ',', 1}, "(", FAIL},
		{{"n", "warn", EXPR_REGEXP_NO_MATCH, ',', 1}, "a warning", FAIL},
		{{"n", "warn", EXPR_REGEXP_NO_MATCH, ',', 1}, "a WARNING", SUCCEED},
		{{"n", "warn", EXPR_REGEXP_NO_MATCH, ',', 0}, "a WARNING", FAIL},
		{{"n", "(", EXPR_REGEXP_NO_MATCH, ',', 1}, "(", SUCCEED},
		{{"n", "x", EXPR_EVENTLOG_INCLUDE, ',', 1}, "x", FAIL},
		{{"n", "x", EXPR_EVENTLOG_EXCLUDE, ',', 1}, "x", FAIL},
		{{"n", "x", 5, ',', 1}, "x", FAIL},
		{{"n", "x", -1, ',', 1}, "x", FAIL},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.e.expression) + " type " + std::to_string(c.e.type) + " cs " +
				std::to_string(c.e.case_sensitive) + " text '" + c.text + "'");

		// A new list for each row: all rows use the name "n", and in a shared list the entries of
		// earlier rows would have to succeed as well.
		global_regexp_list list = make_list({c.e});

		// the caller's sensitivity plays no part for a global name
		EXPECT_EQ(c.expected, match_pattern(list, c.text, "@n", 0));
		EXPECT_EQ(c.expected, match_pattern(list, c.text, "@n", 1));
	}
}

// Every entry of a name must succeed, in list order; entries of other names
// play no part; the name is compared exactly.
TEST(GlobalRegexp, AllEntriesOfTheNameMustSucceed)
{
	// For "@name" the first and third entries count: "error" in any case must be present and
	// "debug" in lower case must be absent. So "error DEBUG" succeeds and "error debug" fails.
	// "Name" differs in case and is a separate name.
	const global_regexp_list list = make_list({
		{"name", "error", EXPR_SUBSTRING, ',', 0},
		{"other", "never", EXPR_SUBSTRING, ',', 1},
		{"name", "debug", EXPR_NO_SUBSTRING, ',', 1},
		{"Name", "zzz", EXPR_SUBSTRING, ',', 1},
	});

	const struct
	{
		const char* text;
		const char* pattern;
		int expected;
	} cases[] = {
		{"ERROR at x", "@name", SUCCEED},
		{"error debug", "@name", FAIL},
		{"error DEBUG", "@name", SUCCEED},
		{"warning", "@name", FAIL},
		{"never", "@other", SUCCEED},
		{"zzz", "@Name", SUCCEED},
		{"ERROR", "@Name", FAIL},
		{"error", "@missing", FAIL},
		{"error", "@", FAIL},
		{"error", "@name ", FAIL},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.pattern) + " on '" + c.text + "'");
		EXPECT_EQ(c.expected, match_pattern(list, c.text, c.pattern, 1));
	}

	// A name without entries fails; having no entry that could fail does not count as success.
	EXPECT_EQ(FAIL, match_pattern({}, "text", "@", 1));
	EXPECT_EQ(FAIL, match_pattern({}, "text", "@name", 1));
	// an empty name is a name like any other
	EXPECT_EQ(SUCCEED, match_pattern(make_list({{"", "t", EXPR_SUBSTRING, ',', 1}}), "text", "@", 1));
}

// Patterns that are not "@name": empty matches everything, anything else is a
// regular expression with the caller's case sensitivity.
TEST(MatchPattern, PlainPatterns)
{
	// The entry is named like the pattern used below, but its expression occurs in none of the
	// texts. If "error" without "@" were looked up as a global name, the match on "an error" would
	// fail.
	const global_regexp_list list = make_list({{"error", "never", EXPR_SUBSTRING, ',', 1}});

	EXPECT_EQ(SUCCEED, match_pattern(list, "anything", "", 1));
	EXPECT_EQ(SUCCEED, match_pattern(list, "anything", nullptr, 1));
	EXPECT_EQ(SUCCEED, match_pattern(list, "", "", 1));
	EXPECT_EQ(SUCCEED, match_pattern(list, "an error", "error", 1));
	EXPECT_EQ(FAIL, match_pattern(list, "an ERROR", "error", 1));
	EXPECT_EQ(SUCCEED, match_pattern(list, "an ERROR", "error", 0));
	// any non-zero sensitivity is case-sensitive for a regular expression
	EXPECT_EQ(FAIL, match_pattern(list, "an ERROR", "e(r)+or", 7));
	// Unlike the substring functions, which find nothing with a sensitivity such as 2, a regular
	// expression accepts 7 as case-sensitive.
	EXPECT_EQ(SUCCEED, match_pattern(list, "an ERROR", "E(R)+OR", 7));
	// The text contains the pattern literally, so the failure shows that a pattern that does not
	// compile is not retried as a substring.
	EXPECT_EQ(FAIL, match_pattern(list, "a (", "(", 1));
	// An absent text fails even with the empty pattern, which matches any other text.
	EXPECT_EQ(FAIL, match_pattern(list, nullptr, "", 1));
}

TEST(MatchPatternEx, Outputs)
{
	// In "@two" the first entry yields "42" and the second replaces it with "bob". In "@mixed" the
	// substring entry leaves the "<42>" of the regular expression alone. In "@late_fail" the first
	// entry matches, but "user" is present, so the name fails and the output is empty. The second
	// entry of "group1" matches "user" without its optional group, so "\1" gives an empty text.
	const global_regexp_list list = make_list({
		{"two", "id=([0-9]+)", EXPR_REGEXP_MATCH, ',', 1},
		{"two", "user=([a-z]+)", EXPR_REGEXP_MATCH, ',', 1},
		{"plain", "user", EXPR_SUBSTRING, ',', 1},
		{"plain", "id=", EXPR_SUBSTRING, ',', 1},
		{"mixed", "ID=([0-9]+)", EXPR_REGEXP_MATCH, ',', 0},
		{"mixed", "nothing", EXPR_NO_SUBSTRING, ',', 1},
		{"late_fail", "id=([0-9]+)", EXPR_REGEXP_MATCH, ',', 1},
		{"late_fail", "user", EXPR_NO_SUBSTRING, ',', 1},
		{"group1", "id=([0-9]+)", EXPR_REGEXP_MATCH, ',', 1},
		{"group1", "(x)?user", EXPR_REGEXP_MATCH, ',', 1},
	});
	const char* text = "id=42 user=bob";

	const struct
	{
		const char* pattern;
		// May be null, which like an empty template gives the whole text.
		const char* output_template;
		int expected;
		const char* output;
	} cases[] = {
		{"", "\\1", SUCCEED, "id=42 user=bob"},
		{"id=([0-9]+)", "n=\\1", SUCCEED, "n=42"},
		{"id=([0-9]+)", nullptr, SUCCEED, "id=42 user=bob"},
		{"ID=([0-9]+)", "\\1", FAIL, ""},
		// the last successful regular-expression entry gives the output
		{"@two", "\\1", SUCCEED, "bob"},
		{"@two", "", SUCCEED, "id=42 user=bob"},
		// no regular-expression entry: the whole text
		{"@plain", "\\1", SUCCEED, "id=42 user=bob"},
		{"@mixed", "<\\1>", SUCCEED, "<42>"},
		{"@late_fail", "\\1", FAIL, ""},
		// "\@" fails on an entry without group 1, which fails the name
		{"@group1", "\\@", FAIL, ""},
		{"@group1", "\\1", SUCCEED, ""},
		{"@missing", "\\1", FAIL, ""},
	};

	for (const auto& c : cases)
	{
		// A null template is replaced by a text here, because appending a null pointer to a
		// std::string is undefined.
		SCOPED_TRACE(std::string(c.pattern) + " template " + (c.output_template ? c.output_template : "(null)"));

		// Starts non-empty, so the failing rows prove that the output is cleared and not just left
		// alone.
		std::string output = "stale";

		EXPECT_EQ(c.expected, match_pattern_ex(list, text, c.pattern, 1, c.output_template, &output));
		EXPECT_EQ(c.output, output);
	}

	// without an output the template plays no part
	for (const char* pattern : {"@group1", "@two", "id=([0-9]+)"})
	{
		SCOPED_TRACE(pattern);
		// "@group1" failed with this same template in the table above; with no output requested
		// only the match itself decides.
		EXPECT_EQ(SUCCEED, match_pattern_ex(list, text, pattern, 1, "\\@", nullptr));
	}

	// These fail through the match itself: a later entry that fails, a name that does not exist,
	// and a case difference under the caller's sensitivity of 1.
	for (const char* pattern : {"@late_fail", "@missing", "ID=([0-9]+)"})
	{
		SCOPED_TRACE(pattern);
		EXPECT_EQ(FAIL, match_pattern_ex(list, text, pattern, 1, "\\1", nullptr));
	}
}

}  // namespace
