// Lines that cannot match are passed over without being matched, found by
// a search of the whole read instead of line by line. What a check sends
// and where it stops must not depend on that: each case is also read as
// UTF-8 text, which is converted and matched line by line, and both must
// send the same values with the same positions, check after check, under
// small and large budgets and with refused values.
#include <gtest/gtest.h>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;

struct scan_pattern
{
	const char* pattern;
	const char* output;  // the item's output template
};

const scan_pattern patterns[] = {
	{"ERROR", ""},
	{"ERROR|FATAL", ""},
	{"ERROR|FATAL", "\\0!"},
	{"RR", ""},
	{"ERROR .*timeout [0-9]+", ""},
	{"(id=[0-9]+).*ERROR", "\\1"},
	{".*timeout", ""},
	{"^ERROR$", ""},
	{"@ci", ""},
	{"@sub", ""},
	{"@any", ""},
	{"@both", ""},
	{"@strange", ""},
	{"@missing", ""},
};

// The global expressions that the patterns name.
global_regexp_list scan_regexps()
{
	global_regexp_list list;

	add_global_regexp(list, "ci", "err(or|no)", EXPR_REGEXP_MATCH, ',', 0);
	add_global_regexp(list, "sub", "error", EXPR_SUBSTRING, ',', 0);
	add_global_regexp(list, "any", "timeout,Refused", EXPR_ANY_SUBSTRING, ',', 1);
	add_global_regexp(list, "both", "error", EXPR_SUBSTRING, ',', 0);
	add_global_regexp(list, "both", "debug", EXPR_NO_SUBSTRING, ',', 1);
	add_global_regexp(list, "strange", "error", EXPR_SUBSTRING, ',', 2);
	return list;
}

// Files with matches near and far, line ends of every kind, NUL bytes
// before and after a match, a last line without its end, and a record
// longer than one read.
std::vector<std::string> scan_files()
{
	std::string many;

	for (int i = 0; i < 800; i++)
	{
		many += 0 == i % 97 ? "2024 ERROR id=" + std::to_string(i) + " read timeout 5 ms\n"
				: 0 == i % 251 ? "2024 FATAL error Refused\r\n"
				: 0 == i % 13 ? "2024 debug error here\r"
				: "2024 INFO all fine at step " + std::to_string(i) + "\n";
	}

	return {
		"ERROR\nERROR\n\nERROR",
		"a\r\nERROR\r\rb ERROR c\r\n\r\nx error y\rFATAL\n",
		std::string("one ERROR\0 two\nthree\0 ERROR\nERROR\n", 35),
		many,
		many + "tail ERROR without end",
		std::string(300 * 1024, 'x') + " ERROR\nafter ERROR\n" + std::string(1000, 'y') + "\nERROR timeout 7\n",
	};
}

struct scan_run
{
	std::vector<sent_value> values;
	std::vector<uint64_t> positions;  // the item's position after each check
	std::string error;
};

// Checks until a check moves nothing on.
scan_run run_checks(const std::string& key, const global_regexp_list& regexps, int accept_limit)
{
	scan_run run;
	log_item_state item;
	collector out;

	for (int i = 0; i < 10000; i++)
	{
		out.accept_limit = 0 <= accept_limit ? static_cast<int>(out.values.size()) + accept_limit : -1;

		const uint64_t before = item.lastlogsize;
		const check_result r = run_check(key, false, item, out, 1, regexps);

		if (SUCCEED != r.ret)
		{
			run.error = r.error;
			break;
		}

		run.positions.push_back(item.lastlogsize);

		if (before == item.lastlogsize && 0 == out.refused)
			break;

		out.refused = 0;
	}

	run.values = out.values;
	return run;
}

TEST(logfiles_scan, passing_over_lines_sends_what_matching_every_line_sends)
{
	temp_dir tmp;
	const std::string path = tmp.file("app.log");
	const global_regexp_list regexps = scan_regexps();
	const std::vector<std::string> files = scan_files();
	size_t sent = 0;

	for (size_t f = 0; f < files.size(); f++)
	{
		write_file(path, files[f]);

		for (const scan_pattern& p : patterns)
		{
			for (const char* maxlines : {"2", "1000"})
			{
				for (int accept_limit : {-1, 2})
				{
					const std::string rest = std::string(",\"") + p.pattern + "\",%s," + maxlines + ",,\"" + p.output +
							"\"]";
					const auto key_with = [&](const char* encoding) {
						std::string k = "log[" + path + rest;
						k.replace(k.find("%s"), 2, encoding);
						return k;
					};
					const scan_run scanned = run_checks(key_with(""), regexps, accept_limit);
					const scan_run matched = run_checks(key_with("UTF-8"), regexps, accept_limit);
					const std::string what = "file " + std::to_string(f) + " pattern " + p.pattern + " output " +
							p.output + " maxlines " + maxlines + " accepting " + std::to_string(accept_limit);

					ASSERT_EQ(matched.error, scanned.error) << what;
					ASSERT_EQ(matched.positions, scanned.positions) << what;
					ASSERT_EQ(matched.values.size(), scanned.values.size()) << what;

					for (size_t i = 0; i < matched.values.size(); i++)
					{
						ASSERT_EQ(matched.values[i].value, scanned.values[i].value) << what << " value " << i;
						ASSERT_EQ(matched.values[i].lastlogsize, scanned.values[i].lastlogsize) << what << " value " << i;
					}

					sent += scanned.values.size();
				}
			}
		}
	}

	// The table sends something: the comparison is not one of nothing.
	EXPECT_LT(500u, sent);
}
}  // namespace
