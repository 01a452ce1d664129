// One table of patterns and subjects, run by both builds: the native build
// matches with the C library's engine, the Windows build with the GNU library
// compiled into it, and both must give the same matches and group offsets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

constexpr int E = ORV_REG_EXTENDED | ORV_REG_NEWLINE;  // what the product uses
constexpr int EI = E | ORV_REG_ICASE;
constexpr int X = ORV_REG_EXTENDED;                    // without newline sensitivity

using span = std::pair<std::ptrdiff_t, std::ptrdiff_t>;

constexpr span none{-1, -1};

struct engine_case
{
	const char* pattern;
	int flags;
	std::string subject;
	bool matches;
	std::vector<span> groups;  // whole match first; groups not listed must be absent
};

const std::vector<engine_case> engine_cases = {
	{"abc", E, "xxabcxx", true, {{2, 5}}},
	{"abc", E, "xxABCxx", false, {}},
	{"abc", EI, "xxABCxx", true, {{2, 5}}},
	{"[a-c]+", EI, "xABCx", true, {{1, 4}}},
	{"a(b)c", E, "abc", true, {{0, 3}, {1, 2}}},
	{"(x)?abc", E, "abc", true, {{0, 3}, none}},
	{"(a)|b", E, "b", true, {{0, 1}, none}},
	{"a\\.b", E, "axb a.b", true, {{4, 7}}},
	{"a)", E, "(a)", true, {{1, 3}}},
	{"", E, "abc", true, {{0, 0}}},
	// GNU word and space operators
	{"\\w+", E, "  foo_1 bar", true, {{2, 7}}},
	{"\\W+", E, "ab, cd", true, {{2, 4}}},
	{"\\s+", E, "a \t b", true, {{1, 4}}},
	{"\\S+", E, "  xy ", true, {{2, 4}}},
	{"\\bcat\\b", E, "concat cat", true, {{7, 10}}},
	{"\\Bcat", E, "cat concat", true, {{7, 10}}},
	{"\\<is\\>", E, "this is", true, {{5, 7}}},
	{"\\<is\\>", E, "this", false, {}},
	{"\\`ab", E, "ab\nab", true, {{0, 2}}},
	{"b\\'", E, "ab\nab", true, {{4, 5}}},
	// back-references, also without case
	{"([a-z]+) \\1", E, "say hello hello", true, {{4, 15}, {4, 9}}},
	{"([a-z]+) \\1", E, "hello world", false, {}},
	{"(ab)\\1", EI, "xabABx", true, {{1, 5}, {1, 3}}},
	// bracket expressions and classes
	{"[[:digit:]]+", E, "abc 2024 x", true, {{4, 8}}},
	{"[[:alpha:]][[:digit:]]", E, "1a2b", true, {{1, 3}}},
	{"[[:space:]]", E, "a\tb", true, {{1, 2}}},
	{"[[:punct:]]+", E, "ab;:!c", true, {{2, 5}}},
	{"[]a]+", E, "x]a]b", true, {{1, 4}}},
	{"[^[:alnum:]]", E, "ab1_c", true, {{3, 4}}},
	// alternation and repetition: the longest match from the leftmost start
	{"cat|dog", E, "hotdog", true, {{3, 6}}},
	{"a|ab|abc", E, "abcd", true, {{0, 3}}},
	{"x{2,3}", E, "xxxxx", true, {{0, 3}}},
	{"x{2}", E, "x x", false, {}},
	// the engine lets the earlier alternative give way when that makes the
	// whole match longest
	{"(a|ab)(c|bcd)(d*)", E, "abcd", true, {{0, 4}, {0, 1}, {1, 4}, {4, 4}}},
	// anchors and '.' with and without newline sensitivity
	{"^b", E, "a\nb", true, {{2, 3}}},
	{"^b", X, "a\nb", false, {}},
	{"a$", E, "a\nb", true, {{0, 1}}},
	{"a$", X, "a\nb", false, {}},
	{"a.b", E, "a\nb", false, {}},
	{"a.b", X, "a\nb", true, {{0, 3}}},
	{"a[^x]b", E, "a\nb", false, {}},
	{"^error.*$", E, "ok\nerror one\nlast", true, {{3, 12}}},
	// bytes, not characters: matching runs in the C locale
	{"\xc3\xa9", E, "caf\xc3\xa9", true, {{3, 5}}},
	{"^.$", E, "\xc3\xa9", false, {}},
	{"^..$", E, "\xc3\xa9", true, {{0, 2}}},
	// nine groups are reported, a tenth is not
	{"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", E, "abcdefghij", true,
			{{0, 10}, {0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
};

std::string describe(const engine_case& c)
{
	return std::string("pattern '") + c.pattern + "' flags " + std::to_string(c.flags) + " subject '" + c.subject +
			"'";
}

TEST(RegexpEngine, SharedTableMatchesAndGroupOffsets)
{
	for (const engine_case& c : engine_cases)
	{
		SCOPED_TRACE(describe(c));

		regexp_group groups[REGEXP_GROUPS];

		for (regexp_group& group : groups)
			group = {-7, -7};

		int result = regexp_execute(regexp_cache::find, c.subject.c_str(), c.pattern, c.flags, groups,
				REGEXP_GROUPS);

		ASSERT_EQ(c.matches ? SUCCEED : FAIL, result);

		if (!c.matches)
			continue;

		for (int i = 0; i < REGEXP_GROUPS; i++)
		{
			span expected = static_cast<size_t>(i) < c.groups.size() ? c.groups[i] : none;

			EXPECT_EQ(expected, span(groups[i].start, groups[i].end)) << "group " << i;
		}
	}
}

// regexp_find() reports the same whole match as the table.
TEST(RegexpEngine, FindAgreesWithTable)
{
	for (const engine_case& c : engine_cases)
	{
		SCOPED_TRACE(describe(c));

		size_t length = 12345;
		const char* found = regexp_find(c.subject.c_str(), c.pattern, c.flags, &length);

		if (!c.matches)
		{
			EXPECT_EQ(nullptr, found);
			EXPECT_EQ(12345u, length);
			continue;
		}

		ASSERT_NE(nullptr, found);
		EXPECT_EQ(c.groups[0].first, found - c.subject.c_str());
		EXPECT_EQ(static_cast<size_t>(c.groups[0].second - c.groups[0].first), length);
		EXPECT_EQ(found, regexp_find(c.subject.c_str(), c.pattern, c.flags));
	}
}

TEST(RegexpEngine, BadPatternTexts)
{
	const struct
	{
		const char* pattern;
		const char* text;
	} cases[] = {
		{"(", "Unmatched ( or \\("},
		{"a{1", "Unmatched \\{"},
		{"[a", "Unmatched [, [^, [:, [., or [="},
		{"\\1", "Invalid back reference"},
		{"[[:foo:]]", "Invalid character class name"},
		{"[b-a]", "Invalid range end"},
		{"*a", "Invalid preceding regular expression"},
		{"a\\", "Trailing backslash"},
		{"a{2,1}", "Invalid content of \\{\\}"},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.pattern);

		std::string error = "untouched";

		EXPECT_EQ(FAIL, regexp_check(c.pattern, E, error));
		EXPECT_EQ(c.text, error);
		// a pattern that does not compile silently matches nothing
		EXPECT_EQ(nullptr, regexp_find("anything ( [a \\1 *a", c.pattern, E));
		EXPECT_EQ(nullptr, regexp_find("anything ( [a \\1 *a", c.pattern, E | ORV_REG_ICASE));
		EXPECT_EQ(FAIL, regexp_check(c.pattern, E | ORV_REG_ICASE, error));
		EXPECT_FALSE(regexp_substitute("anything", c.pattern, "\\0", E).has_value());
	}

	std::string error = "untouched";

	EXPECT_EQ(SUCCEED, regexp_check("(a|b)+\\1", E, error));
	EXPECT_EQ("untouched", error);
	EXPECT_EQ(SUCCEED, regexp_check(nullptr, E, error));
}

}  // namespace
