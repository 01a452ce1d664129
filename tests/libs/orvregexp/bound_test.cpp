// Patterns whose compilation would need unbounded memory or time are refused
// before the engine sees them; the patterns users write compile and match as
// they always did.
#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"
#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

constexpr int E = ORV_REG_EXTENDED;
constexpr const char* too_big = "Regular expression too big";

struct usual_case
{
	const char* pattern;
	int flags;
	const char* text;
	const char* match;  // nullptr: no match
};

TEST(RegexpBound, UsualPatternsCompileAndMatch)
{
	const std::string long_run(32767, 'a');
	const usual_case cases[] = {
		{"ERROR .*timeout [0-9]+|fail(ed|ure)", E, "job failed at 3", "failed"},
		{"^([0-9]{1,3}\\.){3}[0-9]{1,3}$", E, "192.168.10.254", "192.168.10.254"},
		{"(warn|err|crit)[a-z]*: (.+)", E | ORV_REG_ICASE, "kernel: ERROR: disk full", "ERROR: disk full"},
		{"([a-z]+) \\1", E, "say hello hello there", "hello hello"},
		{"\\(ab\\)*\\1", 0, "ababab", "ababab"},
		{"[[:digit:]]\\{2,4\\}-x", 0, "id 12345-x", "2345-x"},
		{"x{1,255}y", E, "xxxy", "xxxy"},
		{"[0-9]{2,100}", E, "a 1234 b", "1234"},
		{"(a|b+)+c", E, "abbac", "abbac"},
		{"id=[^ ]{8}( |$)", E, "id=abcdefgh ok", "id=abcdefgh "},
		{"[]{}]+", E, "x{]}y", "{]}"},
		{"a{", 0, "a{", "a{"},
		// stacked repetitions of parts that cannot match the empty string,
		// or that make one copy only, compile at once
		{"a+++++++++++", E, "baab", "aa"},
		{"a**********", E, "baab", ""},
		{"((((((a*)+)+)+)+)+)+b", E, "xaab", "aab"},
		{"(x?y?){1,5}z", E, "xyyz", "xyyz"},
		{"^(\\s*[a-z]+)*$", E, "ab cd", "ab cd"},
	};

	for (const usual_case& c : cases)
	{
		std::string error;
		size_t length = 0;

		ASSERT_EQ(SUCCEED, regexp_check(c.pattern, c.flags, error)) << c.pattern << ": " << error;

		const char* found = regexp_find(c.text, c.pattern, c.flags, &length);

		if (nullptr == c.match)
		{
			EXPECT_EQ(nullptr, found) << c.pattern;
			continue;
		}

		ASSERT_NE(nullptr, found) << c.pattern;
		EXPECT_EQ(c.match, std::string(found, length)) << c.pattern;
	}

	// a count up to the engine's own limit, taken as written
	std::string error;

	EXPECT_EQ(SUCCEED, regexp_check("a{32767}", E, error)) << error;
	EXPECT_NE(nullptr, regexp_find(long_run.c_str(), "^a{32767}$", E, nullptr));
}

TEST(RegexpBound, ExplosivePatternsAreRefusedWithAClearError)
{
	const char* const cases[] = {
		// found by fuzzing: every stacked "+" doubles the compiled tree
		"(a|b++++++++++++++++++++++++++++++++++++)",
		"((((((((((((((((((x+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+",
		"((a{1,100}){1,100}){1,100}",
		"(x{2,1000}){2,1000}",
		"a{1,32767}",
		"(ab|cd){1,32767}",
		"x\\{1,30000\\}",
		// stacked repetitions of a part that can match the empty string:
		// a small tree, but compile time exponential in the stack
		"a?++++++++++",
		"a?++++++++++++++",
		"()++++++++++++",
		"(|a)+++++++++++",
		"(x|(a*)+++++++++++)y",
		"(a?){2,}{2,}{2,}{2,}{2,}{2,}",
		"(a?){2}+{2}+{2}+{2}+{2}+",
		"(\\b)++++++++++++",
		// optional copies stacked on such a part (found by fuzzing)
		"^0****************?+****************",
		"^E**0********?+****************",
		"^0*****************************************************************",
		// and parts that can match the empty string one after the other
		"^E**0********?+****j***********",
		"^E**0********?+*********x***y**,",
	};

	for (const char* pattern : cases)
	{
		std::string error;

		EXPECT_EQ(FAIL, regexp_check(pattern, 0 == std::string(pattern).find("x\\{") ? 0 : E, error)) << pattern;
		EXPECT_EQ(too_big, error) << pattern;
		// matching through the caches refuses it the same way, and the
		// thread goes on matching other patterns
		EXPECT_EQ(nullptr, regexp_find("ab", pattern, E, nullptr)) << pattern;
		EXPECT_NE(nullptr, regexp_find("ab", "b", E, nullptr));
	}
}

TEST(RegexpBound, BoundsAreWhereTheCostTurns)
{
	// one "+" fewer or one copy fewer stays inside
	EXPECT_TRUE(regexp_within_bound("(a|b+++++++++++++++)", E));
	EXPECT_FALSE(regexp_within_bound("(a|b++++++++++++++++)", E));
	EXPECT_TRUE(regexp_within_bound("a{1,2000}", E));
	EXPECT_FALSE(regexp_within_bound("a{1,2002}", E));
	// in the basic syntax "+" and "{" are plain characters unless escaped
	EXPECT_TRUE(regexp_within_bound("(a|b++++++++++++++++++++++++++++++)", 0));
	EXPECT_FALSE(regexp_within_bound("a\\{1,9999\\}", 0));
	// eight stacked "+" over a part that can match the empty string stay
	// inside, nine do not; over one that cannot, any number do
	EXPECT_TRUE(regexp_within_bound("a?++++++++", E));
	EXPECT_FALSE(regexp_within_bound("a?+++++++++", E));
	EXPECT_TRUE(regexp_within_bound("(ab)?++++++++", E));
	EXPECT_FALSE(regexp_within_bound("(ab)?+++++++++", E));
	EXPECT_TRUE(regexp_within_bound("(ab)++++++++++++", E));
	// a part is nullable when one of its alternatives is
	EXPECT_FALSE(regexp_within_bound("(a|b|)+++++++++", E));
	EXPECT_TRUE(regexp_within_bound("(a|b|c)+++++++++", E));
	// "*" stacked on a part that can match the empty string multiplies its
	// work each: thirteen stay inside, fourteen do not
	EXPECT_TRUE(regexp_within_bound("a*************", E));
	EXPECT_FALSE(regexp_within_bound("a**************", E));
	EXPECT_TRUE(regexp_within_bound("(a*)*(b?)?x", E));
	// a bracket's characters are no operators
	EXPECT_TRUE(regexp_within_bound("[+++++++++++++++++++++++++++++++++]", E));
}

}  // namespace
