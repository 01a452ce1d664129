// Output templates and regexp_substitute() / regexp_match_with_output().
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

constexpr int E = ORV_REG_EXTENDED | ORV_REG_NEWLINE;

struct substitute_case
{
	const char* text;
	const char* pattern;
	const char* output_template;  // may be null
	std::optional<std::string> expected;
};

TEST(RegexpSubstitute, TemplateTable)
{
	const substitute_case cases[] = {
		// group references
		{"abc", "a(b)c", "id=\\1", "id=b"},
		{"abc", "a(b)c", "id=\\@", "b"},
		{"abc", "a(b)c", "<\\0>", "<abc>"},
		{"xx abc yy", "a(b)c", "\\0", "abc"},
		{"abc", "(x)?abc", "\\1", ""},
		{"abc", "(x)?abc", "[\\1]", "[]"},
		{"abc", "(x)?abc", "\\@", std::nullopt},
		{"abc", "abc", "v=\\@", std::nullopt},
		{"k=v", "(.)=(.)", "\\2\\1\\2", "vkv"},
		{"k=v", "(.)=(.)", "\\3\\4\\9.", "."},
		{"abcdefghij", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "\\9\\8\\1", "iha"},
		// "\@" drops the literal text since the previous escape, not the output so far
		{"abc", "a(b)c", "x\\0y\\@z", "xabcbz"},
		{"abc", "a(b)c", "\\1-\\@", "bb"},
		// backslashes that start no reference
		{"abc", "abc", "a\\\\b", "a\\b"},
		{"abc", "abc", "a\\x", "a\\x"},
		{"abc", "abc", "a\\", "a\\"},
		{"abc", "abc", "\\\\1", "\\1"},
		{"abc", "a(b)c", "\\\\\\1", "\\b"},
		{"abc", "abc", "\\\\\\\\", "\\\\"},
		{"abc", "abc", "\\x\\0", "\\xabc"},
		{"abc", "abc", "plain", "plain"},
		// no template: the whole text
		{"line abc here", "abc", nullptr, "line abc here"},
		{"line abc here", "abc", "", "line abc here"},
		// no match, bad pattern, absent text
		{"abc", "xyz", "\\0", std::nullopt},
		{"abc", "(", "\\0", std::nullopt},
		{"abc", "(", nullptr, std::nullopt},
		{nullptr, "abc", "\\0", std::nullopt},
	};

	for (const substitute_case& c : cases)
	{
		SCOPED_TRACE(std::string("text '") + (c.text ? c.text : "(null)") + "' pattern '" + c.pattern +
				"' template '" + (c.output_template ? c.output_template : "(null)") + "'");

		EXPECT_EQ(c.expected, regexp_substitute(c.text, c.pattern, c.output_template, E));

		// the same through the case-sensitive match with output
		if (nullptr == c.text)
			continue;

		std::string output = "stale";
		int result = regexp_match_with_output(c.text, c.pattern, 1, c.output_template, &output);

		EXPECT_EQ(c.expected ? SUCCEED : FAIL, result);
		EXPECT_EQ(c.expected.value_or(""), output);
	}
}

// Group texts come from the subject, wherever the match lies in a longer text.
TEST(RegexpSubstitute, TemplateAppliedToGroupSpans)
{
	const regexp_group groups[REGEXP_GROUPS] = {{2, 7}, {2, 4}, {5, 7}, {-1, -1}, {-1, -1}, {-1, -1},
			{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

	EXPECT_EQ("cd|fg|cd fg|", regexp_apply_template("abcd fgh", "\\1|\\2|\\0|\\3", groups));
	EXPECT_EQ("abcd fgh", regexp_apply_template("abcd fgh", "", groups));
}

TEST(RegexpSubstitute, CaseSensitivityOfMatchWithOutput)
{
	const struct
	{
		int case_sensitive;
		int expected;
	} cases[] = {{1, FAIL}, {0, SUCCEED}, {2, FAIL}, {-1, FAIL}};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.case_sensitive);

		std::string output;

		EXPECT_EQ(c.expected, regexp_match_with_output("An ERROR here", "error", c.case_sensitive, nullptr,
				nullptr));
		EXPECT_EQ(c.expected, regexp_match_with_output("An ERROR here", "e(rr)or", c.case_sensitive, "\\1",
				&output));
		EXPECT_EQ(SUCCEED == c.expected ? "RR" : "", output);
	}
}

// The product's matching is newline-sensitive: a line of a multi-line text
// can be anchored.
TEST(RegexpSubstitute, MatchWithOutputIsNewlineSensitive)
{
	std::string output;

	EXPECT_EQ(SUCCEED, regexp_match_with_output("one\ntwo: 2\nthree", "^two: ([0-9])$", 1, "\\1", &output));
	EXPECT_EQ("2", output);
	EXPECT_EQ(FAIL, regexp_match_with_output("one\ntwo", "one.two", 1, nullptr, nullptr));
}

}  // namespace
