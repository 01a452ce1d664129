/*
 * Checks the parameters of log item keys. parse_logfile_key reads a key once and keeps what it
 * found; errors come out only when verify is called with the current list of global regular
 * expressions, which may differ from check to check. Fields are compared after verify has accepted
 * the key. The last tests cover the line budgets computed from maxlines and the refresh interval,
 * and the reporting of parameter errors by a whole check.
 */
#include <gtest/gtest.h>

#include <limits>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;

struct valid_case
{
	const char* key;
	const char* file;
	const char* pattern;
	const char* encoding;
	int maxlines;
	bool skip;
	const char* output_template;
};

// Quotes around a parameter are removed, an encoding is turned to upper case, and empty trailing
// parameters count as absent. A pattern such as "@errors" keeps its '@' form in the parsed result.
// The skip flag is set by "skip" and stays false for "all" and for no mode.
TEST(logfiles_params, valid)
{
	global_regexp_list regexps;

	add_global_regexp(regexps, "errors", "error", EXPR_SUBSTRING, ',', 1);

	const valid_case cases[] = {
			{"log[a.log]", "a.log", "", "", 20, false, ""},
			{"log[a.log,err,utf-16le,5,skip,\\1]", "a.log", "err", "UTF-16LE", 5, true, "\\1"},
			{"logrt[\"c:\\log\\a.*\",,,1000,all]", "c:\\log\\a.*", "", "", 1000, false, ""},
			{"log[a.log,@errors,,1]", "a.log", "@errors", "", 1, false, ""},
			{"log[a.log,,cp1251]", "a.log", "", "CP1251", 20, false, ""},
			{"log[a.log,,,,,]", "a.log", "", "", 20, false, ""},
	};

	for (const valid_case& c : cases)
	{
		// 20 is the default for maxlines, used whenever the fourth parameter is missing or empty.
		const logfile_params params = parse_logfile_key(c.key, 20);
		std::string error;

		ASSERT_EQ(SUCCEED, params.parse.verify(regexps, error)) << c.key << ": " << error;
		EXPECT_EQ(c.file, params.file) << c.key;
		EXPECT_EQ(c.pattern, params.pattern) << c.key;
		EXPECT_EQ(c.encoding, params.encoding) << c.key;
		EXPECT_EQ(c.maxlines, params.maxlines) << c.key;
		EXPECT_EQ(c.skip, params.skip) << c.key;
		EXPECT_EQ(c.output_template, params.output_template) << c.key;
	}
}

// maxlines has to lie between 1 and 1000 and consist of digits alone: "-1", "5x" and a quoted " 5"
// are refused. The mode is case-sensitive, so "SKIP" fails. Six parameters are the maximum, and
// text after the closing bracket or after a closing quote breaks the format.
TEST(logfiles_params, errors)
{
	global_regexp_list regexps;

	add_global_regexp(regexps, "errors", "error", EXPR_SUBSTRING, ',', 1);

	const struct
	{
		const char* key;
		const char* error;
	} cases[] = {
			{"log", "Invalid number of parameters."},
			{"log[a.log", "Invalid item key format."},
			{"log[a.log]x", "Invalid item key format."},
			{"log[\"a\"b]", "Invalid item key format."},
			{"log[a,b,c,d,e,f,g]", "Too many parameters."},
			{"log[]", "Invalid first parameter."},
			{"log[,x]", "Invalid first parameter."},
			{"log[a.log,@missing]", "Global regular expression \"missing\" does not exist."},
			{"log[a.log,@]", "Global regular expression \"\" does not exist."},
			{"log[a.log,,,0]", "Invalid fourth parameter."},
			{"log[a.log,,,1001]", "Invalid fourth parameter."},
			{"log[a.log,,,-1]", "Invalid fourth parameter."},
			{"log[a.log,,,5x]", "Invalid fourth parameter."},
			{"log[a.log,,,\" 5\"]", "Invalid fourth parameter."},
			{"log[a.log,,,,SKIP]", "Invalid fifth parameter."},
			{"log[a.log,,,,none]", "Invalid fifth parameter."},
			// The checks run in parameter order.
			{"log[,@missing,,0,bad]", "Invalid first parameter."},
			{"log[a,@missing,,0,bad]", "Global regular expression \"missing\" does not exist."},
			{"log[a,,,0,bad]", "Invalid fourth parameter."},
	};

	for (const auto& c : cases)
	{
		std::string error;

		EXPECT_EQ(FAIL, parse_logfile_key(c.key, 20).parse.verify(regexps, error)) << c.key;
		EXPECT_EQ(c.error, error) << c.key;
	}
}

TEST(logfiles_params, maxlines_default_comes_from_configuration)
{
	const logfile_params params = parse_logfile_key("log[a.log]", 1000);
	std::string error;

	ASSERT_EQ(SUCCEED, params.parse.verify({}, error));
	EXPECT_EQ(1000, params.maxlines);
}

// A key is parsed once, but the global regular expressions come with every
// list: the one a key names is looked up at each check, still before the
// errors of the parameters after it.
TEST(logfiles_params, global_expression_is_looked_up_in_the_list_of_the_check)
{
	global_regexp_list with_errors;

	add_global_regexp(with_errors, "errors", "error", EXPR_SUBSTRING, ',', 1);

	// Each row is verified with an empty list, with one that holds the expression, and with an
	// empty one again. The third call shows that a successful lookup is not remembered in the
	// parsed key.
	const struct
	{
		const char* key;
		const char* without_errors;  // the message when the list lacks "errors"
		const char* with_errors;     // and when it holds it; nullptr: accepted
	} cases[] = {
			{"log[a.log,@errors]", "Global regular expression \"errors\" does not exist.", nullptr},
			{"log[a.log,@errors,,0]", "Global regular expression \"errors\" does not exist.",
					"Invalid fourth parameter."},
			{"log[,@errors]", "Invalid first parameter.", "Invalid first parameter."},
	};

	for (const auto& c : cases)
	{
		const logfile_params params = parse_logfile_key(c.key, 20);
		std::string error;

		EXPECT_EQ(FAIL, params.parse.verify({}, error)) << c.key;
		EXPECT_EQ(c.without_errors, error) << c.key;

		// The accepted row expects an empty text, so the message of the previous call has to go
		// first.
		error.clear();
		EXPECT_EQ(nullptr == c.with_errors ? SUCCEED : FAIL, params.parse.verify(with_errors, error)) << c.key;
		EXPECT_EQ(nullptr == c.with_errors ? "" : c.with_errors, error) << c.key;

		// The list of the next check may lack it again.
		EXPECT_EQ(FAIL, params.parse.verify({}, error)) << c.key;
		EXPECT_EQ(c.without_errors, error) << c.key;
	}
}

// send is maxlines times refresh and analyse is four times that, capped at the largest int64_t.
// For 1000 lines and 86400 s that gives 86400000 and 345600000. With both at 2^31 - 1, send is
// 4611686014132420609 and still fits, but four times that exceeds 9223372036854775807, so analyse
// becomes the maximum.
TEST(logfiles_params, budgets_are_64_bit_and_never_wrap)
{
	const int64_t max = std::numeric_limits<int64_t>::max();
	const int int_max = std::numeric_limits<int>::max();
	const struct
	{
		int maxlines, refresh;
		int64_t send, analyse;
	} cases[] = {
			{20, 1, 20, 80},
			{1, 30, 30, 120},
			{1000, 86400, 86400000, 345600000},
			// Beyond 32 bits: 1000 x 2^31-1 and four times that.
			{1000, int_max, int64_t(1000) * int_max, int64_t(4000) * int_max},
			{int_max, int_max, int64_t(int_max) * int_max, max},
	};

	for (const auto& c : cases)
	{
		const logfile_budget b = logfile_check_budget(c.maxlines, c.refresh);

		EXPECT_EQ(c.send, b.send) << c.maxlines << " x " << c.refresh;
		EXPECT_EQ(c.analyse, b.analyse) << c.maxlines << " x " << c.refresh;
	}
}

TEST(logfiles_params, parameter_errors_are_never_suppressed)
{
	log_item_state item;
	collector c;

	// Processing errors are held back twice and reported the third time. Three rounds show that a
	// parameter error is reported from the first one on, and that it leaves the counter at 0.
	for (int i = 0; i < 3; i++)
	{
		const check_result r = run_check("log[a.log,,,0]", false, item, c);

		EXPECT_EQ(FAIL, r.ret);
		EXPECT_EQ("Invalid fourth parameter.", r.error);
	}

	EXPECT_EQ(0, item.suppressed_errors);
}
}  // namespace
