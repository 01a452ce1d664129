// Helpers of the log file monitoring tests: a scratch directory, files written
// and dated as a test needs, and a value collector in place of the buffer.
#ifndef LOGFILES_TEST_UTIL_H
#define LOGFILES_TEST_UTIL_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logfiles.h"
#include "logfiles_internal.h"
#include "logfiles_os.h"
#include "stderr_lines.h"

namespace logfiles_test
{
// A directory of its own, removed with everything in it.
class temp_dir
{
public:
	temp_dir()
	{
		static std::atomic<int> counter{0};
		const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();

		path_ = std::filesystem::temp_directory_path() /
				("orv_logfiles_" + std::to_string(stamp) + "_" + std::to_string(counter++));
		std::filesystem::create_directories(path_);
	}

	~temp_dir()
	{
		std::error_code ec;
		std::filesystem::remove_all(path_, ec);
	}

	temp_dir(const temp_dir&) = delete;
	temp_dir& operator=(const temp_dir&) = delete;

	// The directory with its separator at the end.
	std::string dir() const { return path_.string() + logfile_path_separator; }
	std::string file(const std::string& name) const { return dir() + name; }

private:
	std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes)
{
	std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void append_file(const std::string& path, const std::string& bytes)
{
	std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::app);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path)
{
	std::ifstream in(std::filesystem::path(path), std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the modification time to seconds since the epoch and nanoseconds
// (Windows keeps them in steps of 100). Defined per platform: the standard
// library of one build sets whole seconds only.
void set_mtime(const std::string& path, int64_t seconds, int64_t ns = 0);

// Numbered lines "<prefix><n>\n" from first to last.
inline std::string numbered(const std::string& prefix, int first, int last, const char* end = "\n")
{
	std::string text;

	for (int i = first; i <= last; i++)
		text += prefix + std::to_string(i) + end;

	return text;
}

struct sent_value
{
	std::string value;
	uint64_t lastlogsize;
	int64_t mtime;
};

// Takes values in place of the buffer; refuses every value after the first
// accept_limit (none refused while it is negative).
struct collector
{
	std::vector<sent_value> values;
	int accept_limit = -1;
	int refused = 0;

	logfile_sink sink()
	{
		return [this](const char* value, uint64_t lastlogsize, int64_t mtime) {
			if (0 <= accept_limit && static_cast<int>(values.size()) >= accept_limit)
			{
				refused++;
				return FAIL;
			}

			values.push_back({value, lastlogsize, mtime});
			return SUCCEED;
		};
	}

	std::vector<std::string> texts() const
	{
		std::vector<std::string> out;

		for (const sent_value& v : values)
			out.push_back(v.value);

		return out;
	}
};

// One item check with the result and the positions it reports.
struct check_result
{
	int ret = FAIL;
	std::string error;
	uint64_t lastlogsize_sent = 0;
	int64_t mtime_sent = 0;
};

inline check_result run_check(const std::string& key, bool is_logrt, log_item_state& item, collector& c,
		int refresh = 1, const global_regexp_list& regexps = {}, int max_lines_per_second = 20)
{
	check_result r;

	r.lastlogsize_sent = item.lastlogsize;
	r.mtime_sent = item.mtime;
	r.ret = process_logfile_item(parse_logfile_key(key.c_str(), max_lines_per_second), is_logrt, refresh, regexps,
			item, c.sink(), r.lastlogsize_sent, r.mtime_sent, r.error);

	return r;
}

// Texts of a run of numbered lines.
inline std::vector<std::string> numbered_texts(const std::string& prefix, int first, int last)
{
	std::vector<std::string> out;

	for (int i = first; i <= last; i++)
		out.push_back(prefix + std::to_string(i));

	return out;
}

// True when one of lines ends with text.
inline bool has_line_ending_with(const std::vector<std::string>& lines, const std::string& text)
{
	for (const std::string& line : lines)
	{
		if (line.size() >= text.size() && 0 == line.compare(line.size() - text.size(), text.size(), text))
			return true;
	}

	return false;
}
}  // namespace logfiles_test

#endif
