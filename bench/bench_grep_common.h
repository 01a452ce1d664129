// What the benchmarks against grep and md5sum share: a scratch directory,
// the size asked for, a file of typical log lines, and the printing of a
// comparison with its goal.
#ifndef BENCH_GREP_COMMON_H
#define BENCH_GREP_COMMON_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench_grep
{
using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start)
{
	return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A directory of its own under the system's temporary directory, removed
// with everything in it.
class temp_dir
{
public:
	explicit temp_dir(const std::string& prefix)
	{
		const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();

		path_ = std::filesystem::temp_directory_path() / (prefix + "." + std::to_string(stamp));
		std::filesystem::create_directories(path_);
	}

	~temp_dir()
	{
		std::error_code ec;
		std::filesystem::remove_all(path_, ec);
	}

	temp_dir(const temp_dir&) = delete;
	temp_dir& operator=(const temp_dir&) = delete;

	std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
	std::filesystem::path path_;
};

// The file size in MB: the first argument, else the environment variable,
// else the default (the size of the goal).
inline uint64_t size_mb(int argc, char** argv, const char* env, uint64_t fallback)
{
	const char* text = 1 < argc ? argv[1] : std::getenv(env);

	if (nullptr == text || 0 == std::atoll(text))
		return fallback;

	return static_cast<uint64_t>(std::atoll(text));
}

// A small deterministic generator, so that every run analyses the same text.
class xorshift
{
public:
	explicit xorshift(uint64_t seed) : state_(seed | 1) {}

	uint64_t next()
	{
		state_ ^= state_ << 13;
		state_ ^= state_ >> 7;
		state_ ^= state_ << 17;
		return state_;
	}

	// 0 .. n-1
	unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

private:
	uint64_t state_;
};

struct log_stats
{
	uint64_t bytes = 0;
	uint64_t lines = 0;
};

// Writes log lines until the file holds at least bytes: a time stamp, a
// level, a host, a component with its process id and a message with numbers,
// 100-150 bytes a line, LF-terminated. Of all lines about 2% are at level
// ERROR and half of those (about 1%) report a "timeout <n>"; warnings say
// "failed" or "failure" now and then. With last_line_matches the file ends
// with an ERROR timeout line.
inline log_stats write_log_file(const std::string& path, uint64_t bytes, uint64_t seed, bool last_line_matches = false)
{
	static const char* const hosts[] = {"web-01", "web-02", "web-03", "db-main", "db-replica", "cache-7",
			"auth-east", "auth-west", "queue-a", "batch-runner"};
	static const char* const components[] = {"httpd", "sshd", "cron", "postproc", "api-gateway", "scheduler",
			"indexer", "billing"};
	static const char* const users[] = {"alice", "bob", "carol", "dave", "erin", "frank", "grace", "heidi"};
	static const char* const paths[] = {"/api/v1/orders", "/api/v1/users/profile", "/static/app.js",
			"/login", "/api/v2/search?q=shoes", "/health", "/metrics", "/api/v1/cart/items"};
	static const char* const info_texts[] = {
		"GET %s from 10.%u.%u.%u status 200 in %u ms, %u bytes sent",
		"session opened for user %s by uid %u, pid %u, tty pts/%u",
		"job %u finished in %u.%03u s, %u records written to the store",
		"cache hit ratio %u.%u%% over the last %u requests, %u evictions",
		"connected to upstream 10.%u.%u.%u:%u after %u attempts",
	};
	static const char* const debug_texts[] = {
		"checking queue depth: %u items pending, %u in flight, worker %u idle",
		"parsed header X-Request-Id=%08x%08x in %u us",
		"gc pause %u ms, heap %u MB of %u MB",
	};
	static const char* const warn_texts[] = {
		"slow query took %u ms on table orders_%u, %u rows scanned",
		"retrying request %u to %s: attempt %u failed",
		"disk usage on /var at %u%%, %u MB free, threshold %u%%",
		"certificate for host %s expires in %u days, renewal failure count %u",
	};
	static const char* const error_texts[] = {
		"upstream %s did not answer: connection refused after %u ms, id %u",
		"write to /var/spool/out.%u returned code %u, %u bytes lost",
		"transaction %u rolled back by %s: deadlock detected on row %u",
	};
	static const char* const timeout_text = "request %u to %s aborted: read timeout %u ms exceeded, retry %u";

	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	std::string buffer;
	log_stats stats;
	xorshift rng(seed);
	unsigned second = 0;
	char line[512];

	while (stats.bytes < bytes)
	{
		const unsigned pick = rng.below(1000);
		const bool last = last_line_matches && stats.bytes + 200 >= bytes;
		const char* level;
		const char* format;

		if (last || 10 > pick)
		{
			level = "ERROR";
			format = timeout_text;
		}
		else if (20 > pick)
		{
			level = "ERROR";
			format = error_texts[rng.below(3)];
		}
		else if (100 > pick)
		{
			level = "WARN ";
			format = warn_texts[rng.below(4)];
		}
		else if (300 > pick)
		{
			level = "DEBUG";
			format = debug_texts[rng.below(3)];
		}
		else
		{
			level = "INFO ";
			format = info_texts[rng.below(5)];
		}

		second += rng.below(3);

		char message[256];
		const unsigned a = rng.below(256), b = rng.below(256), c = rng.below(100000), d = rng.below(1000);
		const char* text_arg = 0 == rng.below(2) ? paths[rng.below(8)] : hosts[rng.below(10)];

		if (format == info_texts[1])
			std::snprintf(message, sizeof(message), format, users[rng.below(8)], a, c, d % 16);
		else if (format == info_texts[0])
			std::snprintf(message, sizeof(message), format, paths[rng.below(8)], a, b, d % 256, d, c);
		else if (format == info_texts[2])
			std::snprintf(message, sizeof(message), format, c, a, d, c);
		else if (format == info_texts[3])
			std::snprintf(message, sizeof(message), format, a % 100, d % 10, c, a);
		else if (format == debug_texts[2])
			std::snprintf(message, sizeof(message), format, d, a + 100, 1024);
		else if (format == info_texts[4])
			std::snprintf(message, sizeof(message), format, a, b, d % 256, 1024 + c % 60000, a % 5 + 1);
		else if (format == debug_texts[1])
			std::snprintf(message, sizeof(message), format, static_cast<unsigned>(rng.next()), c, d);
		else if (format == warn_texts[1])
			std::snprintf(message, sizeof(message), format, c, text_arg, a % 7 + 1);
		else if (format == warn_texts[3])
			std::snprintf(message, sizeof(message), format, hosts[rng.below(10)], a % 90, a % 7 + 1);
		else if (format == error_texts[0])
			std::snprintf(message, sizeof(message), format, text_arg, d, c);
		else if (format == error_texts[2])
			std::snprintf(message, sizeof(message), format, c, users[rng.below(8)], d);
		else if (format == timeout_text)
			std::snprintf(message, sizeof(message), format, c, text_arg, d * 10, a % 4);
		else if (format == warn_texts[2])
			std::snprintf(message, sizeof(message), format, 90 + a % 10, c, 90);
		else
			std::snprintf(message, sizeof(message), format, d, a, c);

		const int n = std::snprintf(line, sizeof(line), "2024-05-%02u %02u:%02u:%02u.%03u %s %s %s[%u]: %s\n",
				1 + second / 86400 % 28, second / 3600 % 24, second / 60 % 60, second % 60, d, level,
				hosts[rng.below(10)], components[rng.below(8)], 1000 + c % 30000, message);

		buffer.append(line, static_cast<size_t>(n));
		stats.bytes += static_cast<uint64_t>(n);
		stats.lines++;

		if (1 << 20 <= buffer.size())
		{
			out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
			buffer.clear();
		}

		if (last)
			break;
	}

	out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));

	return stats;
}

// "<what>: <product> MB/s, <reference>: <ref> MB/s, ratio <r>%, goal >= <g>%: PASS|MISS"
inline bool print_comparison(const char* what, double product, const char* reference, double ref, const char* unit,
		double goal_percent)
{
	const double ratio = 0 < ref ? 100.0 * product / ref : 0;
	const bool pass = ratio >= goal_percent;

	std::printf("%-28s %12.1f %s\n%-28s %12.1f %s\nratio %.1f%%, goal >= %.0f%% of %s: %s\n", what, product, unit,
			reference, ref, unit, ratio, goal_percent, reference, pass ? "PASS" : "MISS");

	return pass;
}
}  // namespace bench_grep

#endif
