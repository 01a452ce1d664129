// The parameters of eventlog[] and eventlog_ext[] keys and their errors.
#include <gtest/gtest.h>

#include <string>

#include "eventlog.h"

namespace
{
// Runs tables of item keys through the two key parsers and checks what comes out. A parser returns
// its parameters even for a malformed key; the verdict and the error text come from calling
// verify() on the parsed result. The eventlog[] keys are verified against the short list built
// here, the eventlog_ext[] keys against an empty one. Parsed fields are compared only after
// verify() has accepted the key.
global_regexp_list test_regexps()
{
	global_regexp_list list;

	add_global_regexp(list, "errors", "Error", EXPR_SUBSTRING, ',', 1);
	return list;
}

TEST(EventlogParams, EventlogKeys)
{
	const global_regexp_list regexps = test_regexps();
	const struct
	{
		const char* key;
		const char* error;  // nullptr: accepted
		// In a refused row this and skip are fillers that nothing compares. The rows fix the range
		// at 1 to 1000, since 0 and 1001 are refused, and an absent or empty parameter gives the
		// 20 passed to the parser.
		int maxlines;
		bool skip;
	} cases[] = {
		{"eventlog[System]", nullptr, 20, false},
		{"eventlog[System,a,b,c,d,1000,skip]", nullptr, 1000, true},
		{"eventlog[System,@errors,@errors,@errors,@errors,,all]", nullptr, 20, false},
		{"eventlog[System,,,,,1]", nullptr, 1, false},
		{"eventlog[]", "Invalid first parameter.", 0, false},
		{"eventlog[,a]", "Invalid first parameter.", 0, false},
		{"eventlog", "Invalid number of parameters.", 0, false},
		{"eventlog[System,,,,,,,x]", "Too many parameters.", 0, false},
		{"eventlog[System", "Invalid item key format.", 0, false},
		{"eventlog[System,@missing]", "Global regular expression \"missing\" does not exist.", 0, false},
		{"eventlog[System,,,,@nope]", "Global regular expression \"nope\" does not exist.", 0, false},
		{"eventlog[System,,,@nope,,0]", "Global regular expression \"nope\" does not exist.", 0, false},
		{"eventlog[System,,,,,0]", "Invalid sixth parameter.", 0, false},
		{"eventlog[System,,,,,1001]", "Invalid sixth parameter.", 0, false},
		{"eventlog[System,,,,,x]", "Invalid sixth parameter.", 0, false},
		{"eventlog[System,,,,,,SKIP]", "Invalid seventh parameter.", 0, false},
	};

	for (const auto& c : cases)
	{
		const eventlog_params params = parse_eventlog_key(c.key, 20);
		std::string error;
		const int ret = params.parse.verify(regexps, error);

		if (nullptr == c.error)
		{
			// A wrongly refused key ends the test here, because its fields would say nothing
			// useful.
			ASSERT_EQ(SUCCEED, ret) << c.key << ": " << error;
			EXPECT_EQ("System", params.log) << c.key;
			EXPECT_EQ(c.maxlines, params.maxlines) << c.key;
			EXPECT_EQ(c.skip, params.skip) << c.key;
		}
		else
		{
			EXPECT_EQ(FAIL, ret) << c.key;
			EXPECT_EQ(c.error, error) << c.key;
		}
	}

	// The quotes keep the comma inside one parameter, so severity becomes s,v and src is still
	// read as the source.
	const eventlog_params params = parse_eventlog_key("eventlog[Application,m,\"s,v\",src,^7$]", 20);
	std::string error;

	ASSERT_EQ(SUCCEED, params.parse.verify(regexps, error));
	EXPECT_EQ("m", params.message);
	EXPECT_EQ("s,v", params.severity);
	EXPECT_EQ("src", params.source);
	EXPECT_EQ("^7$", params.event_id);
}

TEST(EventlogParams, EventlogExtKeys)
{
	const struct
	{
		const char* key;
		// The texts number positions as in eventlog[]: a bad fourth parameter is reported as the
		// sixth, a bad fifth as the seventh.
		const char* error;
		std::string filter;
		int maxlines;
		bool skip;
	} cases[] = {
		{"eventlog_ext[System]", nullptr, "", 20, false},
		// A set that names nothing is accepted: it filters nothing.
		{"eventlog_ext[System,@unknown,,5,skip]", nullptr, "@unknown", 5, true},
		{"eventlog_ext[System,,ignored,,all]", nullptr, "", 20, false},
		{"eventlog_ext[System,rules]", "Global regular expression \"ules\" does not exist.", "", 0, false},
		{"eventlog_ext[,@r]", "Invalid first parameter.", "", 0, false},
		{"eventlog_ext[System,,,0]", "Invalid sixth parameter.", "", 0, false},
		{"eventlog_ext[System,,,,new]", "Invalid seventh parameter.", "", 0, false},
		{"eventlog_ext[System,,,,,x]", "Too many parameters.", "", 0, false},
	};

	for (const auto& c : cases)
	{
		const eventlog_params params = parse_eventlog_ext_key(c.key, 20);
		std::string error;
		// With an empty list no name can be found, so the row with @unknown shows that the filter
		// is kept as text, its @ included.
		const int ret = params.parse.verify({}, error);

		if (nullptr == c.error)
		{
			ASSERT_EQ(SUCCEED, ret) << c.key << ": " << error;
			EXPECT_EQ(c.filter, params.filter) << c.key;
			EXPECT_EQ(c.maxlines, params.maxlines) << c.key;
			EXPECT_EQ(c.skip, params.skip) << c.key;
		}
		else
		{
			EXPECT_EQ(FAIL, ret) << c.key;
			EXPECT_EQ(c.error, error) << c.key;
		}
	}
}
}  // namespace
