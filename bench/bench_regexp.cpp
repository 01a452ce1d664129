// Regular-expression matching of log lines against grep, in the same run on
// the same file. A file of typical log lines (100 MB by default) is written
// to a scratch directory; one extended expression is matched against every
// line, and the matching lines are counted:
//
//  - product: the file is read in 256 KB blocks as the log reader does, each
//    line is cut at its LF and terminated in place, and matched with
//    match_pattern_ex() exactly as log monitoring calls it (case-sensitive,
//    empty output template, output requested), so the one-entry compile
//    cache of the substitution is in effect. Timed: reading, cutting and
//    matching, from opening the file to its end.
//  - grep -E -c PATTERN FILE, spawned and timed by the wall clock.
//
// Three rounds of each, the best counts. Both counts must agree. Goal: the
// product's throughput at least 50% of grep's.
//
//   bench_regexp [size in MB, default 100]   (or BENCH_REGEXP_MB)
//                [pattern, default "ERROR .*timeout [0-9]+|fail(ed|ure)"]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_grep_common.h"
#include "bench_grep_os.h"
#include "orvregexp.h"

namespace
{
using namespace bench_grep;

constexpr int rounds = 3;
constexpr double goal_percent = 50;
constexpr size_t block_size = 256 * 1024;

struct match_result
{
	uint64_t matches = 0;
	double seconds = 0;
};

// Reads the file block by block, hands each complete line (without its LF,
// NUL-terminated in place) to match, and counts the lines it accepts.
template <typename Match>
match_result count_matching_lines(const std::string& path, Match match)
{
	const auto start = clock_type::now();
	std::ifstream in(path, std::ios::binary);
	std::vector<char> buffer(block_size + 1);
	size_t kept = 0;  // bytes of an unfinished line at the start of buffer
	match_result r;

	while (in)
	{
		in.read(buffer.data() + kept, static_cast<std::streamsize>(block_size - kept));

		const size_t size = kept + static_cast<size_t>(in.gcount());
		char* line = buffer.data();
		char* end = buffer.data() + size;
		char* lf;

		if (0 == in.gcount())
			break;

		while (nullptr != (lf = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)))))
		{
			*lf = '\0';
			if (match(line))
				r.matches++;
			line = lf + 1;
		}

		kept = static_cast<size_t>(end - line);
		std::memmove(buffer.data(), line, kept);
	}

	if (0 != kept)
	{
		buffer[kept] = '\0';
		if (match(buffer.data()))
			r.matches++;
	}

	r.seconds = seconds_since(start);
	return r;
}

bool grep_count(const std::string& pattern, const std::string& path, uint64_t& count, double& seconds)
{
	const bench_grep_os::run_result r = bench_grep_os::run({"grep", "-E", "-c", pattern, path});

	// grep exits with 1 when no line matches
	if (0 != r.exit_code && 1 != r.exit_code)
	{
		std::fprintf(stderr, "grep failed with exit code %d\n", r.exit_code);
		return false;
	}

	count = std::strtoull(r.out.c_str(), nullptr, 10);
	seconds = r.seconds;
	return true;
}
}  // namespace

int main(int argc, char** argv)
{
	const uint64_t mb = size_mb(argc, argv, "BENCH_REGEXP_MB", 100);
	const std::string pattern = 2 < argc ? argv[2] : "ERROR .*timeout [0-9]+|fail(ed|ure)";

	temp_dir dir("bench_regexp");
	const std::string path = dir.file("app.log");
	const log_stats stats = write_log_file(path, mb * 1000 * 1000, 42);
	const global_regexp_list no_globals;
	const double size_mb = static_cast<double>(stats.bytes) / 1e6;

	std::printf("file: %.1f MB, %llu lines; pattern (extended, case-sensitive): %s\n", size_mb,
			static_cast<unsigned long long>(stats.lines), pattern.c_str());

	double best_product = 1e30, best_find = 1e30, best_grep = 1e30;
	uint64_t product_count = 0, find_count = 0, grep_lines = 0;

	for (int round = 0; round < rounds; round++)
	{
		double grep_seconds;

		// grep first: its first read warms the page cache for both
		if (!grep_count(pattern, path, grep_lines, grep_seconds))
			return 1;

		// as log monitoring calls it: output requested, empty template
		std::string output;
		const match_result product = count_matching_lines(path, [&](const char* line) {
			return SUCCEED == match_pattern_ex(no_globals, line, pattern.c_str(), 1, "", &output);
		});

		// the plain search, without output (the filters of other items)
		const match_result find = count_matching_lines(path, [&](const char* line) {
			return SUCCEED == match_pattern(no_globals, line, pattern.c_str(), 1);
		});

		std::printf("round %d: product %.3f s (%llu lines), search only %.3f s (%llu lines), grep -E -c %.3f s (%llu lines)\n",
				round + 1, product.seconds, static_cast<unsigned long long>(product.matches), find.seconds,
				static_cast<unsigned long long>(find.matches), grep_seconds,
				static_cast<unsigned long long>(grep_lines));

		best_product = std::min(best_product, product.seconds);
		best_find = std::min(best_find, find.seconds);
		best_grep = std::min(best_grep, grep_seconds);
		product_count = product.matches;
		find_count = find.matches;

		if (product_count != grep_lines || find_count != grep_lines)
		{
			std::fprintf(stderr, "ERROR: matching lines differ: product %llu, search only %llu, grep %llu\n",
					static_cast<unsigned long long>(product_count), static_cast<unsigned long long>(find_count),
					static_cast<unsigned long long>(grep_lines));
			return 1;
		}
	}

	std::printf("matching lines: %llu of %llu (%.2f%%)\n", static_cast<unsigned long long>(grep_lines),
			static_cast<unsigned long long>(stats.lines),
			100.0 * static_cast<double>(grep_lines) / static_cast<double>(stats.lines));
	std::printf("search only (match_pattern):  %12.1f MB/s\n", size_mb / best_find);
	print_comparison("product (match_pattern_ex):", size_mb / best_product, "grep -E -c", size_mb / best_grep,
			"MB/s", goal_percent);

	return 0;
}
