// Log monitoring catching up on a large file, against grep, in the same run
// on the same file. A file of log lines (100 MB by default) in which the
// pattern matches about 1% of the lines is written to a scratch directory.
//
//  - product: the check of one log[<file>,<pattern>,,1000] item (maxlines at
//    its maximum, refresh 1 s) through process_logfile_item(), the entry the
//    active-checks client calls, with a value sink that takes every value.
//    One check analyses at most 4 x maxlines x refresh lines, so checks are
//    repeated, back to back, until the item's position reaches the end of the
//    file; the total time of all checks is taken. Every matching line must
//    have been delivered: the count of values must equal grep's.
//  - grep -E -c PATTERN FILE, spawned and timed by the wall clock.
//
// Three rounds of each, with a new item every round; the best counts.
// Goal: the product's rate (lines analysed per second) at least 50% of
// grep's. Afterwards the built agent follows a small log file of the same
// kind with one log[] item from a fake active server (a Python driver), and
// its CPU use over 10 s of idleness at the end of the file is printed.
//
//   bench_logcatchup [size in MB, default 100]   (or BENCH_LOGCATCHUP_MB)
//                    [refresh in seconds, default 1]
//   BENCH_LOGCATCHUP_IDLE=0 leaves out the idle part.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_grep_common.h"
#include "bench_grep_os.h"
#include "logfiles.h"

namespace
{
using namespace bench_grep;

constexpr int rounds = 3;
constexpr double goal_percent = 50;
constexpr int maxlines = 1000;
// Matches the ERROR lines that report a timeout: about 1% of all lines.
const std::string pattern = "ERROR .*timeout [0-9]+";

struct catchup_result
{
	double seconds = 0;
	uint64_t values = 0;
	uint64_t checks = 0;
	uint64_t position = 0;
	std::string error;
};

catchup_result catch_up(const std::string& path, uint64_t file_size, int refresh)
{
	const std::string key = "log[\"" + path + "\",\"" + pattern + "\",,1000]";
	const logfile_params params = parse_logfile_key(key.c_str(), maxlines);
	const global_regexp_list no_globals;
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

		if (SUCCEED != process_logfile_item(params, false, refresh, no_globals, item, sink, lastlogsize_sent,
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

bool grep_count(const std::string& path, uint64_t& count, double& seconds)
{
	const bench_grep_os::run_result r = bench_grep_os::run({"grep", "-E", "-c", pattern, path});

	if (0 != r.exit_code && 1 != r.exit_code)
	{
		std::fprintf(stderr, "ERROR: grep failed with exit code %d\n", r.exit_code);
		return false;
	}

	count = std::strtoull(r.out.c_str(), nullptr, 10);
	seconds = r.seconds;
	return true;
}

// The built agent on a small file of the same kind, through the Python
// driver; its output is passed on. SUCCEED when it ran to the end.
int idle_agent_cpu(const temp_dir& dir)
{
	const std::string path = dir.file("idle.log");

	// the last line matches, so that the position reported last is the end
	write_log_file(path, 2 * 1000 * 1000, 99, true);

	const bench_grep_os::run_result r = bench_grep_os::run({"python3", ORV_BENCH_IDLE_DRIVER, "--agent",
			ORV_BENCH_AGENT, "--e2e-dir", ORV_BENCH_E2E_DIR, "--work-dir", dir.file(""), "--log", path,
			"--pattern", pattern, "--maxlines", std::to_string(maxlines)});

	std::fputs(r.out.c_str(), stdout);

	return 0 == r.exit_code ? SUCCEED : FAIL;
}
}  // namespace

int main(int argc, char** argv)
{
	const uint64_t mb = size_mb(argc, argv, "BENCH_LOGCATCHUP_MB", 100);
	const int refresh = 2 < argc ? std::max(1, std::atoi(argv[2])) : 1;
	const char* idle = std::getenv("BENCH_LOGCATCHUP_IDLE");

	temp_dir dir("bench_logcatchup");
	const std::string path = dir.file("app.log");
	const log_stats stats = write_log_file(path, mb * 1000 * 1000, 2024);
	const double lines = static_cast<double>(stats.lines);

	std::printf("file: %.1f MB, %llu lines; item log[<file>,\"%s\",,%d], refresh %d s: %d lines analysed per"
			" check at most\n", static_cast<double>(stats.bytes) / 1e6, static_cast<unsigned long long>(stats.lines),
			pattern.c_str(), maxlines, refresh, 4 * maxlines * refresh);

	double best_product = 1e30, best_grep = 1e30;
	uint64_t grep_lines = 0;

	for (int round = 0; round < rounds; round++)
	{
		double grep_seconds;

		// grep first: its first read warms the page cache for both
		if (!grep_count(path, grep_lines, grep_seconds))
			return 1;

		const catchup_result product = catch_up(path, stats.bytes, refresh);

		if (!product.error.empty() || product.position != stats.bytes)
		{
			std::fprintf(stderr, "ERROR: the check failed after %llu checks: %s\n",
					static_cast<unsigned long long>(product.checks), product.error.c_str());
			return 1;
		}

		std::printf("round %d: product %.3f s in %llu checks (%llu values), grep -E -c %.3f s (%llu lines)\n",
				round + 1, product.seconds, static_cast<unsigned long long>(product.checks),
				static_cast<unsigned long long>(product.values), grep_seconds,
				static_cast<unsigned long long>(grep_lines));

		if (product.values != grep_lines)
		{
			std::fprintf(stderr, "ERROR: %llu values delivered, grep counts %llu matching lines\n",
					static_cast<unsigned long long>(product.values), static_cast<unsigned long long>(grep_lines));
			return 1;
		}

		best_product = std::min(best_product, product.seconds);
		best_grep = std::min(best_grep, grep_seconds);
	}

	std::printf("matching lines: %llu of %llu (%.2f%%)\n", static_cast<unsigned long long>(grep_lines),
			static_cast<unsigned long long>(stats.lines), 100.0 * static_cast<double>(grep_lines) / lines);
	print_comparison("product (log[] checks):", lines / best_product, "grep -E -c", lines / best_grep, "lines/s",
			goal_percent);

	if (nullptr != idle && 0 == std::atoi(idle))
		return 0;

	return SUCCEED == idle_agent_cpu(dir) ? 0 : 1;
}
