// Log monitoring catching up on a large file, against grep, in the same run
// on the same file. A file of log lines (100 MB by default; about 2% of its
// lines are at level ERROR, half of those report a timeout) is written to a
// scratch directory, and each pattern of a table (or the one given) is run:
//
//  - product: the check of one log[<file>,<pattern>,,1000] item (maxlines at
//    its maximum, refresh 1 s) through process_logfile_item(), the entry the
//    active-checks client calls, with a value sink that takes every value.
//    A case-insensitive pattern is a global regular expression "@name" of
//    one entry, an expression or a substring, case-insensitive. One check
//    analyses at most 4 x maxlines x refresh lines, so checks are repeated,
//    back to back, until the item's position reaches the end of the file;
//    the total time of all checks is taken. Every matching line must have
//    been delivered: the count of values must equal grep's.
//  - grep -c with the same pattern (-E, -E -i or -F -i), spawned and timed
//    by the wall clock.
//
// Three rounds of each, alternating, with a new item every round; the best
// counts. Goal: the product's rate (lines analysed per second) at least
// grep's. Afterwards the built agent follows a small log file of the same
// kind with one log[] item from a fake active server (a Python driver), and
// its CPU use over 10 s of idleness at the end of the file is printed.
//
//   bench_logcatchup [size in MB, default 100]   (or BENCH_LOGCATCHUP_MB)
//                    [refresh in seconds, default 1]
//                    [pattern [regexp | regexp-nocase | substring-nocase]]
//   BENCH_LOGCATCHUP_IDLE=0 leaves out the idle part.
//
// The Windows build (cmake --preset windows -DORV_BUILD_WIN_BENCH=ON) makes
// build/windows/bench/bench_logcatchup.exe, run with build/windows/wine-run:
// there the reference is a plain read-and-match loop in the same process
// (64 KiB reads, every line through the item's matcher and pattern), with
// the same goal, and there is no idle part.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_grep_common.h"
#include "bench_grep_os.h"
#include "logfiles.h"
#include "orvregexp.h"
#include "orvsys.h"

namespace
{
using namespace bench_grep;

constexpr int rounds = 3;
constexpr double goal_percent = 100;
constexpr int maxlines = 1000;
// The pattern of the idle part: the ERROR lines that report a timeout, about
// 1% of all lines.
const std::string idle_pattern = "ERROR .*timeout [0-9]+";

enum class pattern_kind
{
	regexp,            // the item's own pattern, case-sensitive
	regexp_nocase,     // a global expression, case-insensitive
	substring_nocase,  // a global substring, case-insensitive
};

struct pattern_row
{
	std::string pattern;
	pattern_kind kind;
};

const pattern_row default_rows[] = {
	{"ERROR", pattern_kind::regexp},
	{"ERROR|FATAL", pattern_kind::regexp},
	{"error", pattern_kind::regexp_nocase},
	{"timeout|refused", pattern_kind::regexp_nocase},
	{"error", pattern_kind::substring_nocase},
	{".*timeout", pattern_kind::regexp},
	{"ERROR .*timeout [0-9]+", pattern_kind::regexp},
};

const char* kind_name(pattern_kind kind)
{
	switch (kind)
	{
		case pattern_kind::regexp_nocase:
			return "regexp-nocase";
		case pattern_kind::substring_nocase:
			return "substring-nocase";
		default:
			return "regexp";
	}
}

struct catchup_result
{
	double seconds = 0;
	uint64_t values = 0;
	uint64_t checks = 0;
	uint64_t position = 0;
	std::string error;
};

// The item's pattern of a row: the row's own, or a global expression of one
// entry added to globals.
std::string item_pattern_of(const pattern_row& row, global_regexp_list& globals)
{
	if (pattern_kind::regexp == row.kind)
		return row.pattern;

	add_global_regexp(globals, "row", row.pattern,
			pattern_kind::regexp_nocase == row.kind ? EXPR_REGEXP_MATCH : EXPR_SUBSTRING, ',', 0);

	return "@row";
}

catchup_result catch_up(const std::string& path, uint64_t file_size, int refresh, const pattern_row& row)
{
	global_regexp_list globals;
	const std::string item_pattern = item_pattern_of(row, globals);

	const std::string key = "log[\"" + path + "\",\"" + item_pattern + "\",,1000]";
	const logfile_params params = parse_logfile_key(key.c_str(), maxlines);
	log_item_state item;
	catchup_result r;
	uint64_t values = 0;
	const logfile_sink sink = [&values](const char*, uint64_t, int64_t) {
		values++;
		return SUCCEED;
	};

	const auto start = clock_type::now();

	while (item.lastlogsize < file_size)
	{
		uint64_t lastlogsize_sent = item.lastlogsize;
		int64_t mtime_sent = item.mtime;
		const uint64_t before = item.lastlogsize;

		if (SUCCEED != process_logfile_item(params, false, refresh, globals, item, sink, lastlogsize_sent,
				mtime_sent, r.error))
		{
			return r;
		}

		r.checks++;

		if (item.lastlogsize == before)
		{
			r.error = "a check made no progress at offset " + std::to_string(before);
			return r;
		}
	}

	r.seconds = seconds_since(start);
	r.values = values;
	r.position = item.lastlogsize;

	return r;
}

#ifdef ORV_BENCH_MATCH_LOOP
// The reference of the Windows build, where there is no grep: the file read
// in 64 KiB blocks, each line matched on its own with the same matcher and
// pattern as the item, and the matches counted, in this same process.
const char* const reference_name = "loop";

bool reference_count(const std::string& path, const pattern_row& row, uint64_t& count, double& seconds)
{
	global_regexp_list globals;
	const std::string pattern = item_pattern_of(row, globals);
	const auto start = clock_type::now();
	std::FILE* f = std::fopen(path.c_str(), "rb");

	if (nullptr == f)
	{
		std::fprintf(stderr, "ERROR: cannot open %s\n", path.c_str());
		return false;
	}

	std::vector<char> block(64 * 1024);
	std::string line;
	size_t n;

	count = 0;
	while (0 < (n = std::fread(block.data(), 1, block.size(), f)))
	{
		for (size_t i = 0; i < n;)
		{
			const char* nl = static_cast<const char*>(std::memchr(block.data() + i, '\n', n - i));
			const size_t end = nullptr == nl ? n : static_cast<size_t>(nl - block.data());

			line.append(block.data() + i, end - i);
			i = end;
			if (nullptr == nl)
				break;
			i++;
			if (SUCCEED == match_pattern(globals, line.c_str(), pattern.c_str(), 1))
				count++;
			line.clear();
		}
	}
	if (!line.empty() && SUCCEED == match_pattern(globals, line.c_str(), pattern.c_str(), 1))
		count++;

	std::fclose(f);
	seconds = seconds_since(start);

	return true;
}
#else
const char* const reference_name = "grep -c";

bool reference_count(const std::string& path, const pattern_row& row, uint64_t& count, double& seconds)
{
	std::vector<std::string> argv = {"grep", "-E", "-c"};

	if (pattern_kind::regexp_nocase == row.kind)
		argv = {"grep", "-E", "-i", "-c"};
	else if (pattern_kind::substring_nocase == row.kind)
		argv = {"grep", "-F", "-i", "-c"};

	argv.push_back(row.pattern);
	argv.push_back(path);

	const bench_grep_os::run_result r = bench_grep_os::run(argv);

	if (0 != r.exit_code && 1 != r.exit_code)
	{
		std::fprintf(stderr, "ERROR: grep failed with exit code %d\n", r.exit_code);
		return false;
	}

	count = std::strtoull(r.out.c_str(), nullptr, 10);
	seconds = r.seconds;
	return true;
}
#endif

// The built agent on a small file of the same kind, through the Python
// driver; its output is passed on. SUCCEED when it ran to the end.
#ifdef ORV_BENCH_AGENT
int idle_agent_cpu(const temp_dir& dir)
{
	const std::string path = dir.file("idle.log");

	// the last line matches, so that the position reported last is the end
	write_log_file(path, 2 * 1000 * 1000, 99, true);

	const bench_grep_os::run_result r = bench_grep_os::run({"python3", ORV_BENCH_IDLE_DRIVER, "--agent",
			ORV_BENCH_AGENT, "--e2e-dir", ORV_BENCH_E2E_DIR, "--work-dir", dir.file(""), "--log", path,
			"--pattern", idle_pattern, "--maxlines", std::to_string(maxlines)});

	std::fputs(r.out.c_str(), stdout);

	return 0 == r.exit_code ? SUCCEED : FAIL;
}
#endif

// The rounds of one pattern; false when the product failed or disagreed
// with grep.
bool run_row(const std::string& path, const log_stats& stats, int refresh, const pattern_row& row, bool& pass)
{
	const double lines = static_cast<double>(stats.lines);
	double best_product = 1e30, best_grep = 1e30;
	uint64_t grep_lines = 0, values = 0;

	for (int round = 0; round < rounds; round++)
	{
		double grep_seconds = 0;

		// grep first: its first read warms the page cache for both
		if (!reference_count(path, row, grep_lines, grep_seconds))
			return false;

		const catchup_result product = catch_up(path, stats.bytes, refresh, row);

		if (!product.error.empty() || product.position != stats.bytes)
		{
			std::fprintf(stderr, "ERROR: the check failed after %llu checks: %s\n",
					static_cast<unsigned long long>(product.checks), product.error.c_str());
			return false;
		}

		if (product.values != grep_lines)
		{
			std::fprintf(stderr, "ERROR: \"%s\" (%s): %llu values delivered, %s counts %llu matching lines\n",
					row.pattern.c_str(), kind_name(row.kind), static_cast<unsigned long long>(product.values), reference_name,
					static_cast<unsigned long long>(grep_lines));
			return false;
		}

		values = product.values;
		best_product = std::min(best_product, product.seconds);
		best_grep = std::min(best_grep, grep_seconds);
	}

	const double ratio = (lines / best_product) / (lines / best_grep);

	pass = ratio * 100 >= goal_percent;
	std::printf("%-24s %-17s %9.2f %9.2f %8llu %7.2f  %s\n", ("\"" + row.pattern + "\"").c_str(),
			kind_name(row.kind), lines / best_product / 1e6, lines / best_grep / 1e6,
			static_cast<unsigned long long>(values), ratio, pass ? "PASS" : "MISS");
	return true;
}
}  // namespace

int main(int argc, char** argv)
{
	// As the agent does at its start: the checks use the optional functions
	// the system has.
	orv_import_optional_functions();

	const uint64_t mb = size_mb(argc, argv, "BENCH_LOGCATCHUP_MB", 100);
	const int refresh = 2 < argc ? std::max(1, std::atoi(argv[2])) : 1;
	const char* idle = std::getenv("BENCH_LOGCATCHUP_IDLE");
	std::vector<pattern_row> rows(std::begin(default_rows), std::end(default_rows));

	if (3 < argc)
	{
		const std::string mode = 4 < argc ? argv[4] : "regexp";
		pattern_row row{argv[3], pattern_kind::regexp};

		if ("regexp-nocase" == mode)
			row.kind = pattern_kind::regexp_nocase;
		else if ("substring-nocase" == mode)
			row.kind = pattern_kind::substring_nocase;
		else if ("regexp" != mode)
		{
			std::fprintf(stderr, "ERROR: unknown mode \"%s\"\n", mode.c_str());
			return 1;
		}

		rows = {row};
	}

	temp_dir dir("bench_logcatchup");
	const std::string path = dir.file("app.log");
	const log_stats stats = write_log_file(path, mb * 1000 * 1000, 2024);

	std::printf("file: %.1f MB, %llu lines; items log[<file>,<pattern>,,%d], refresh %d s: %d lines analysed per"
			" check at most; best of %d rounds; goal: product / %s >= %.2f\n",
			static_cast<double>(stats.bytes) / 1e6, static_cast<unsigned long long>(stats.lines), maxlines, refresh,
			4 * maxlines * refresh, rounds, reference_name, goal_percent / 100);
	std::printf("%-24s %-17s %9s %9s %8s %7s\n", "pattern", "mode", "product", reference_name, "matches", "ratio");
	std::printf("%-24s %-17s %9s %9s\n", "", "", "Mlines/s", "Mlines/s");

	int missed = 0;

	for (const pattern_row& row : rows)
	{
		bool pass = false;

		if (!run_row(path, stats, refresh, row, pass))
			return 1;

		missed += pass ? 0 : 1;
	}

	std::printf("rows below the goal: %d of %zu: %s\n", missed, rows.size(), 0 == missed ? "PASS" : "MISS");

#ifdef ORV_BENCH_AGENT
	if (nullptr != idle && 0 == std::atoi(idle))
		return 0;

	return SUCCEED == idle_agent_cpu(dir) ? 0 : 1;
#else
	(void)idle;
	return 0;
#endif
}
