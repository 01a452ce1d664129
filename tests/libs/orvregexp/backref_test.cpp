// Patterns with back-references are matched by a matcher that gives up at a
// deadline. It must give the engine's answers (match, offsets of the whole
// match and of every group) wherever the engine answers in time, and answer
// in time where the engine would not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvregexp.h"
#include "regexp_internal.h"

namespace
{

constexpr int E = ORV_REG_EXTENDED | ORV_REG_NEWLINE;
constexpr int EI = E | ORV_REG_ICASE;
constexpr int X = ORV_REG_EXTENDED;

struct backref_case
{
	const char* pattern;
	int flags;
};

const backref_case patterns[] = {
	{"([a-z]+) \\1", E},
	{"(a)\\1", E},
	{"(a*)\\1", E},
	{"(a*)b\\1", E},
	{"(a|b)*\\1", E},
	{"(a+|b+)\\1", E},
	{"^(\\w+) .* \\1$", E},
	{"(\\w+)=\\1", EI},
	{"(ab)\\1", EI},
	{"([[:digit:]]{2})-\\1", E},
	{"(.)(.)\\2\\1", E},
	{"((a)|b)\\2", E},
	{"(x)?y\\1", E},
	{"(a)|\\1b", E},
	{"\\<(\\w+)\\> \\<\\1\\>", E},
	{"\\b(\\w)\\w*\\1\\b", E},
	{"([^ ]+) ([^ ]+) \\2 \\1", E},
	{"(.*)\\1", E},
	{"(.+)\\1+", E},
	{"^(.)(.*)\\1$", E},
	{"(.)\\1$", X},
	{"(a{2,3})\\1", E},
	{"(a{1,})b\\1", E},
	{"(\\s+)x\\1", E},
	{"(\\.|-)\\1", E},
	{"([]x-])\\1", E},
	{"(a|ab)(c|bcd)\\2", E},
	{"(\\`a)\\1", E},
	{"(b\\')\\1", E},
	{"(a*)*x\\1", E},
	{"((a)|(b))*\\2", E},
	{"(\\S+)\\s+\\1", E},
};

const std::vector<std::string> subjects = {
	"",
	"a",
	"aa",
	"aaaa",
	"aab",
	"abab",
	"aabaa",
	"say hello hello there",
	"hello world",
	"key=key",
	"Key=kEY",
	"xabABx",
	"12-12 34-35",
	"abba",
	"bb",
	"yy",
	"xyx",
	"ab",
	"the the cat",
	"this is is it",
	"lol abca",
	"one two two one",
	"a\na",
	"abcabc",
	"xx\nyy",
	"aaaaaa",
	"aaabaaa",
	"  x  ",
	"..--",
	"]]xx--",
	"abcdbcd",
	"foo\tfoo",
	"b",
	"aba",
};

std::string show(const regexp_group* g, bool matched)
{
	if (!matched)
		return "no match";

	std::string s;

	for (int i = 0; i < REGEXP_GROUPS; i++)
		s += "(" + std::to_string(g[i].start) + "," + std::to_string(g[i].end) + ")";

	return s;
}

void clear(regexp_group* g)
{
	for (int i = 0; i < REGEXP_GROUPS; i++)
		g[i] = {-1, -1};
}

TEST(RegexpBackref, GivesTheEnginesAnswers)
{
	int compared = 0;

	for (const backref_case& c : patterns)
	{
		backref_program_ptr program;

		ASSERT_EQ(backref_compile::compiled, backref_prepare(c.pattern, c.flags, program)) << c.pattern;

		for (const std::string& subject : subjects)
		{
			regexp_group expected[REGEXP_GROUPS], got[REGEXP_GROUPS];

			clear(expected);
			clear(got);

			const bool engine = SUCCEED ==
					regexp_engine_execute(subject.c_str(), c.pattern, c.flags, expected, REGEXP_GROUPS);
			const bool product = SUCCEED ==
					regexp_execute(regexp_cache::substitute, subject.c_str(), c.pattern, c.flags, got,
							REGEXP_GROUPS);

			EXPECT_EQ(show(expected, engine), show(got, product)) << c.pattern << " on \"" << subject << "\"";
			EXPECT_FALSE(regexp_timed_out());

			// without positions only the answer counts
			EXPECT_EQ(engine, SUCCEED == regexp_execute(regexp_cache::find, subject.c_str(), c.pattern,
					c.flags | REGEXP_FLAG_NOSUB, got, 0)) << c.pattern << " on \"" << subject << "\"";
			compared++;
		}
	}

	EXPECT_EQ(static_cast<int>(std::size(patterns) * subjects.size()), compared);
}

TEST(RegexpBackref, OnlyPatternsWithBackReferencesLeaveTheEngine)
{
	const struct
	{
		const char* pattern;
		int flags;
		backref_compile expected;
	} cases[] = {
		{"abc", E, backref_compile::none},
		{"a\\.b\\w+", E, backref_compile::none},
		{"[\\1]", E, backref_compile::none},  // a bracket's backslash is itself
		{"a\\\\1", E, backref_compile::none}, // an escaped backslash, then "1"
		{"(a)\\1", E, backref_compile::compiled},
		{"\\(a\\)\\1", 0, backref_compile::none},  // the basic syntax stays with the engine
		{"(a)[[.hyphen.]]\\1", E, backref_compile::unsupported},
	};

	for (const auto& c : cases)
	{
		backref_program_ptr program;

		EXPECT_EQ(c.expected, backref_prepare(c.pattern, c.flags, program)) << c.pattern;
	}
}

// The pattern that splits a line five ways: the engine's time grows as the
// fifth power of the line's length (seconds at 60 bytes, hours at 200).
constexpr const char* five_way = "(.*)(.*)(.*)(.*)(.*)\\5\\4\\3\\2\\1x";

TEST(RegexpBackref, GivesUpAtTheTimeLimit)
{
	regexp_set_time_limit(1);

	for (size_t length : {60, 200, 4000})
	{
		const std::string line(length, 'a');
		const auto start = std::chrono::steady_clock::now();

		EXPECT_EQ(nullptr, regexp_find(line.c_str(), five_way, E)) << length;
		EXPECT_TRUE(regexp_timed_out()) << length;

		const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

		// the limit and at most a second more
		EXPECT_GE(2.0, took.count()) << length;
	}

	// the next match starts afresh
	EXPECT_NE(nullptr, regexp_find("aa", "(a)\\1", E));
	EXPECT_FALSE(regexp_timed_out());

	regexp_set_time_limit(3);
}

TEST(RegexpBackref, AnInnerDeadlineNeverExtendsTheOuterOne)
{
	const std::string line(200, 'a');
	const auto start = std::chrono::steady_clock::now();
	regexp_deadline outer(1);

	{
		regexp_deadline inner(30);

		EXPECT_EQ(nullptr, regexp_find(line.c_str(), five_way, E));
		EXPECT_TRUE(regexp_timed_out());
	}

	const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

	EXPECT_GE(2.0, took.count());
}

}  // namespace
