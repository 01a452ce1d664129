// File name patterns and the splitting of Include values.
#include <gtest/gtest.h>

#include "cfg_internal.h"
#include "orvcommon.h"

namespace {

// Checks, table by table, how file names are matched against patterns and how an Include value is
// split into a base path and a pattern. Both tests run without touching the file system: the path
// style is passed as an argument, so Windows and POSIX rules are checked on either platform. Each
// row holds the input and the expected outcome, and the loop below the table reports the row that
// fails.
struct match_case
{
	const char* name;
	const char* pattern;
	bool matches;
};

TEST(cfg_match_pattern, table)
{
	// Matching covers the whole name and ignores case, and a star may stand for nothing. Text
	// before the first star and after the last one must not overlap: "z*z.conf" needs two z's, so
	// "z.conf" fails and "zz.conf" passes.
	const match_case cases[] = {
		{"a.conf", "*.conf", true},
		{"A.CONF", "*.conf", true},
		{"agent.Conf", "*.cONF", true},
		{".conf", "*.conf", true},
		{"conf", "*.conf", false},
		{"a.conf.bak", "*.conf", false},
		{"a.confx", "*.conf", false},
		{"anything", "*", true},
		{"", "*", true},
		{"", "***", true},
		{"abc", "abc", true},
		{"ABC", "abc", true},
		{"abcd", "abc", false},
		{"ab", "abc", false},
		{"", "", true},
		{"a", "", false},
		{"abc", "abc*", true},
		{"abc", "ab*", true},
		{"xabc", "abc*", false},
		{"a_b_c", "a*b*c", true},
		{"a_b_c_", "a*b*c", false},
		{"ab", "a**b", true},
		{"a", "a**b", false},
		{"z.conf", "z*z.conf", false},   // the prefix is not used again by the tail
		{"zz.conf", "z*z.conf", true},
		{"ab", "*ab*b", false},          // the tail cannot reuse the middle's match
		{"abab", "*ab*b", true},
		{"xAyBz", "*a*b*", true},
		{"xbya", "*a*b*", false},
		{"10_agent.conf", "1*_*.conf", true},
		{"1_agent.txt", "1*_*.conf", false},
		{"mid", "*i*", true},
		{"mid", "*x*", false},
	};

	// EXPECT instead of ASSERT lets the remaining rows run after a mismatch.
	for (const match_case& c : cases)
		EXPECT_EQ(c.matches, cfg_match_pattern(c.name, c.pattern)) << "name '" << c.name << "' pattern '"
				<< c.pattern << "'";
}

struct split_case
{
	cfg_path_style style;
	const char* value;
	const char* base;     // nullptr: the split fails with error
	const char* pattern;  // nullptr: no pattern
	const char* error;
};

constexpr cfg_path_style WIN = cfg_path_style::windows;
constexpr cfg_path_style NIX = cfg_path_style::posix;

TEST(cfg_split_include, table)
{
	const split_case cases[] = {
		{WIN, "C:\\conf\\agent.conf", "C:\\conf\\agent.conf", nullptr, nullptr},
		{WIN, "C:\\conf", "C:\\conf", nullptr, nullptr},
		{WIN, "C:\\conf\\", "C:\\conf", "*", nullptr},
		{WIN, "C:\\conf\\\\\\", "C:\\conf", "*", nullptr},
		{WIN, "C:\\conf\\*.conf", "C:\\conf", "*.conf", nullptr},
		{WIN, "C:\\conf\\\\*.conf", "C:\\conf", "*.conf", nullptr},
		{WIN, "C:\\conf\\a*b*", "C:\\conf", "a*b*", nullptr},
		{WIN, "C:\\conf\\agent*", "C:\\conf", "agent*", nullptr},
		{WIN, "C:\\*.conf", "C:\\", "*.conf", nullptr},
		{WIN, "C:\\", "C:\\", "*", nullptr},
		{WIN, "c:\\\\", "c:\\", "*", nullptr},
		{WIN, "C:", "C:", nullptr, nullptr},
		{WIN, "\\\\host\\share\\*.conf", "\\\\host\\share", "*.conf", nullptr},
		{WIN, "/etc/conf/", "/etc/conf/", nullptr, nullptr},
		{WIN, "*.conf", nullptr, nullptr, "*.conf: path should be absolute"},
		{WIN, "C:*.conf", nullptr, nullptr, "C:*.conf: path should be absolute"},
		{WIN, "C:\\a*\\b.conf", nullptr, nullptr, "C:\\a*\\b.conf: glob pattern should be the last component of the path"},
		{WIN, "*\\", nullptr, nullptr, "*\\: glob pattern should be the last component of the path"},
		{NIX, "/etc/orvane/agent.conf", "/etc/orvane/agent.conf", nullptr, nullptr},
		{NIX, "/etc/orvane/", "/etc/orvane", "*", nullptr},
		{NIX, "/etc/orvane//", "/etc/orvane", "*", nullptr},
		{NIX, "/etc/orvane/*.conf", "/etc/orvane", "*.conf", nullptr},
		{NIX, "/*.conf", "/", "*.conf", nullptr},
		{NIX, "/", "/", "*", nullptr},
		{NIX, "C:/", "C:", "*", nullptr},
		{NIX, "relative/dir", "relative/dir", nullptr, nullptr},
		{NIX, "C:\\conf\\*.conf", nullptr, nullptr, "C:\\conf\\*.conf: path should be absolute"},
		{NIX, "/a*/b.conf", nullptr, nullptr, "/a*/b.conf: glob pattern should be the last component of the path"},
	};

	for (const split_case& c : cases)
	{
		// Adds the input value to the failure output, as the assertions below do not print it
		// themselves.
		SCOPED_TRACE(c.value);

		cfg_include_path out;
		std::string error;
		const int result = cfg_split_include(c.value, c.style, out, error);

		if (nullptr == c.base)
		{
			EXPECT_EQ(FAIL, result);
			// One side is a std::string, so this compares the text, not the pointers.
			EXPECT_EQ(c.error, error);
			continue;
		}

		// A failed split leaves nothing meaningful to compare, so ASSERT ends the whole test here,
		// including the rows still to come.
		ASSERT_EQ(SUCCEED, result) << error;
		EXPECT_EQ(c.base, out.base);

		// A plain path must leave the pattern unset, which differs from the pattern "*" that a
		// trailing separator gives.
		if (nullptr == c.pattern)
			EXPECT_FALSE(out.pattern.has_value()) << *out.pattern;
		else
			EXPECT_EQ(std::optional<std::string>(c.pattern), out.pattern);
	}
}

}  // namespace
