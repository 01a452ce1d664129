// The literal texts that a match must contain, which let a line without them
// be refused before the engine runs: which texts are taken, and that the
// quick refusal never turns a match into a miss.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{
constexpr int E = ORV_REG_EXTENDED | ORV_REG_NEWLINE;

using texts = std::vector<std::string>;

struct literal_case
{
	const char* pattern;
	int flags;
	texts literals;
};

TEST(RegexpLiterals, TakenOnlyWhereEveryMatchHoldsThem)
{
	const std::vector<literal_case> cases = {
		{"ERROR .*timeout [0-9]+", E, {"timeout "}},
		{"ERROR .*timeout [0-9]+|fail(ed|ure)", E, {"timeout ", "fail"}},
		{"connection refused", E, {"connection refused"}},
		// a quantified character may be missing or repeated
		{"abcd?", E, {"abc"}},
		{"abc*de", E, {"ab"}},
		{"abc+", E, {"ab"}},
		{"abc{2,3}de", E, {"ab"}},
		// a quantified character of several bytes leaves whole
		{"ca\xc3\xa9*t", E, {"ca"}},
		{"ab\xc3\xa9\xc3\xa9?", E, {"ab"}},
		// escapes, brackets, groups and anchors are no plain text
		{"\\.log$", E, {"log"}},
		{"^[]ab]xy[[:digit:]]+zw", E, {"xy"}},
		{"[^]]z]qq", E, {"qq"}},
		{"a(bcdef)?gh", E, {"gh"}},
		{"(ab|cd)ef", E, {"ef"}},
		{"x(y(zz)w)vv", E, {"vv"}},
		{"(abc)\\1", E, {"abc"}},
		// else the alternatives of a plain group that must take part
		{"(ERROR|WARN) .*(timeout|failed)", E, {"ERROR", "WARN"}},
		{"x(ab|cd)|(ef|gh)y", E, {"ab", "cd", "ef", "gh"}},
		{"(ab|cd)*x", E, {}},
		{"(ab|cd){0}xy", E, {"xy"}},
		{"(ab|c)x", E, {}},
		{"(ab|)x", E, {}},
		{"(a(bc)|dd)x", E, {}},
		{"(a.c|dd)x", E, {}},
		{"\\bword\\b", E, {"word"}},
		// nothing certain: no literal at all
		{"abc|", E, {}},
		{"|abc", E, {}},
		{"abc|d", E, {}},
		{"a.b", E, {}},
		{"", E, {}},
		{"a)bc", E, {}},
		{"(abc", E, {}},
		{"ab[cd", E, {}},
		{"ab[[:alpha]", E, {}},
		{"abc\\", E, {}},
		{"ab{2", E, {}},
		// case-blind and basic expressions are left to the engine
		{"timeout", E | ORV_REG_ICASE, {}},
		{"timeout", ORV_REG_NEWLINE, {}},
	};

	for (const literal_case& c : cases)
		EXPECT_EQ(c.literals, regexp_required_literals(c.pattern, c.flags)) << c.pattern;
}

struct match_case
{
	const char* pattern;
	const char* text;
	bool matches;
};

TEST(RegexpLiterals, QuickRefusalAgreesWithTheEngine)
{
	const std::vector<match_case> cases = {
		{"ERROR .*timeout [0-9]+", "12:00 ERROR web-01: read timeout 300 ms", true},
		{"ERROR .*timeout [0-9]+", "12:00 ERROR web-01: read timeout", false},
		{"ERROR .*timeout [0-9]+", "12:00 INFO web-01: all fine", false},
		{"ERROR .*timeout [0-9]+|fail(ed|ure)", "renewal failure", true},
		{"ERROR .*timeout [0-9]+|fail(ed|ure)", "it fails", false},
		{"abcd?", "abc", true},
		{"abcd?", "ab", false},
		{"abc*de", "abde", true},
		{"abc{2,3}de", "abccde", true},
		{"a(bcdef)?gh", "agh", true},
		{"(ab|cd)ef", "xcdefx", true},
		{"^[]ab]xy[[:digit:]]+zw", "]xy42zw", true},
		{"[^]]z]qq", "az]qq", true},
		{"[^]]z]qq", "]z]qq", false},
		{"\\.log$", "app.log", true},
		{"\\.log$", "app.log.1", false},
		{"abc|d", "d", true},
		{"(ERROR|WARN) .*(timeout|failed)", "WARN a failed", true},
		{"(ERROR|WARN) .*(timeout|failed)", "INFO a failed", false},
		{"x(ab|cd)|(ef|gh)y", "ghy", true},
		{"(ab|cd)*x", "x", true},
		{"(abc)\\1", "xabcabc", true},
		{"(abc)\\1", "xabcab", false},
		{"(ab|cd){0}xy", "xy", true},
		{"(ab|c)x", "cx", true},
		{"(ab|)x", "x", true},
		{"(a(bc)|dd)x", "abcx", true},
		{"a)bc", "a)bc", true},
		{"\\bword\\b", "a word here", true},
		{"\\bword\\b", "swordfish", false},
		// the first line of a text that has several
		{"one$", "one\ntwo", true},
	};

	for (const match_case& c : cases)
	{
		EXPECT_EQ(c.matches, nullptr != regexp_find(c.text, c.pattern, E)) << c.pattern << " on " << c.text;
		EXPECT_EQ(c.matches ? SUCCEED : FAIL, regexp_match_with_output(c.text, c.pattern, 1, "\\0", nullptr))
				<< c.pattern << " on " << c.text;

		const std::optional<std::string> output = regexp_substitute(c.text, c.pattern, "", E);

		EXPECT_EQ(c.matches, output.has_value()) << c.pattern << " on " << c.text;
	}
}

// A line refused without the engine still leaves the compiled expression in
// the cache: the next line is not compiled again.
TEST(RegexpLiterals, RefusalKeepsTheCache)
{
	ASSERT_NE(nullptr, regexp_find("a timeout 5", "timeout [0-9]", E));

	const unsigned long compiled = regexp_compilations();

	EXPECT_EQ(nullptr, regexp_find("nothing here", "timeout [0-9]", E));
	EXPECT_NE(nullptr, regexp_find("timeout 7", "timeout [0-9]", E));
	EXPECT_EQ(compiled, regexp_compilations());
}
// The texts that a scan of many lines looks for, for the item's own
// pattern and for global expressions: which, compared how, and whether
// holding one is enough.
TEST(MatchPatternLiterals, TextsOfEachKindOfPattern)
{
	global_regexp_list list;

	add_global_regexp(list, "ci", "err(or|no)", EXPR_REGEXP_MATCH, ',', 0);
	add_global_regexp(list, "sub", "Error", EXPR_SUBSTRING, ',', 0);
	add_global_regexp(list, "any", "a,bc", EXPR_ANY_SUBSTRING, ',', 1);
	add_global_regexp(list, "gap", "a,,b", EXPR_ANY_SUBSTRING, ',', 1);
	add_global_regexp(list, "two", "debug", EXPR_NO_SUBSTRING, ',', 1);
	add_global_regexp(list, "two", "error", EXPR_SUBSTRING, ',', 1);
	add_global_regexp(list, "odd", "error", EXPR_SUBSTRING, ',', 2);
	add_global_regexp(list, "none", "debug", EXPR_NO_SUBSTRING, ',', 1);

	struct literals_case
	{
		const char* pattern;
		int case_sensitive;
		const char* output;
		bool found;
		texts expected;
		bool fold_case, decisive;
	};

	const std::vector<literals_case> cases = {
		{"", 1, "", false, {}, false, false},
		{"ERROR", 1, "", true, {"ERROR"}, false, true},
		{"ERROR|FATAL", 1, "", true, {"ERROR", "FATAL"}, false, true},
		{"ERROR|FATAL", 1, "\\0", true, {"ERROR", "FATAL"}, false, false},
		{"ERROR|", 1, "", false, {}, false, false},
		{"E", 1, "", true, {"E"}, false, true},
		{"ERROR", 0, "", true, {"ERROR"}, true, false},
		{"ERROR .*timeout [0-9]+", 1, "", true, {"timeout "}, false, false},
		{".*", 1, "", false, {}, false, false},
		{"@ci", 1, "", true, {"err"}, true, false},
		{"@sub", 1, "", true, {"Error"}, true, true},
		{"@any", 0, "", true, {"a", "bc"}, false, true},
		{"@gap", 1, "", false, {}, false, false},
		{"@two", 1, "", true, {"error"}, false, false},
		{"@odd", 1, "", true, {"error"}, true, false},
		{"@none", 1, "", false, {}, false, false},
		{"@missing", 1, "", false, {}, false, false},
	};

	for (const literals_case& c : cases)
	{
		const std::optional<match_literals> got = match_pattern_literals(list, c.pattern, c.case_sensitive, c.output);

		ASSERT_EQ(c.found, got.has_value()) << c.pattern;

		if (!got)
			continue;

		texts found;

		for (const match_literal& literal : got->texts)
		{
			found.push_back(literal.text);
			EXPECT_EQ(c.fold_case, literal.fold_case) << c.pattern;
		}

		EXPECT_EQ(c.expected, found) << c.pattern;
		EXPECT_EQ(c.decisive, got->decisive) << c.pattern;
	}
}
}  // namespace
