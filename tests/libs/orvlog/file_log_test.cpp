// The file destination. Opening it points the process's standard streams at
// the log file, so each scenario runs in a child process (a death-test
// statement that ends with status 0) and the parent checks the files.
#include "log_test_util.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

namespace
{
namespace fs = std::filesystem;

constexpr size_t one_mb = 1048576;
constexpr int line_count = 110;
// With 110 lines of this size the file passes 1 MiB a few lines before the end.
constexpr size_t filler_size = 10000;

// Child: logs numbered lines that carry the writer's thread number, one
// debug line that the level hides, then writes to the standard streams.
[[noreturn]] void write_log(const fs::path& path, int file_size_mb)
{
	std::string filler(filler_size, 'f');

	if (std::string error; SUCCEED != orv_log_open(LOG_TYPE_FILE, LOG_LEVEL_WARNING, path.string().c_str(),
			file_size_mb, error))
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		std::exit(1);
	}

	for (int i = 1; i <= line_count; i++)
	{
		orv_log(LOG_LEVEL_WARNING, "line %d tid %li %s", i, orv_thread_number(), filler.c_str());
		orv_log(LOG_LEVEL_DEBUG, "hidden debug line");
	}

	std::fputs("probe on stdout\n", stdout);
	std::fflush(stdout);
	std::fputs("probe on stderr\n", stderr);
	std::fflush(stderr);
	orv_log_close();
	std::exit(0);
}

// The message of a log line: what follows the header's closing blank (the
// thread number's padding is the only other blank, within six columns).
std::string message_of(const std::string& line)
{
	return line.substr(line.find(' ', 6) + 1);
}

// Checks one line's header and returns the number of its "line %d" message
// (0 when the message is of another kind).
int check_line(const std::string& line)
{
	static const std::regex header(
			R"(( *)([0-9]+):[0-9]{4}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01]):([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]\.[0-9]{3} )");
	static const std::regex numbered(R"(line ([0-9]+) tid ([0-9]+) )");
	std::string message = message_of(line);
	std::string head = line.substr(0, line.size() - message.size());
	std::smatch parts, numbers;

	EXPECT_TRUE(std::regex_match(head, parts, header)) << line.substr(0, 80);
	if (parts.empty())
		return 0;

	// The thread number is right-aligned in six columns.
	EXPECT_EQ(std::max<size_t>(6, parts[2].length()), parts[1].length() + parts[2].length());

	std::string start = message.substr(0, message.find(' ', message.find("tid ") + 4) + 1);

	if (!std::regex_match(start, numbers, numbered))
		return 0;

	EXPECT_EQ(std::string(filler_size, 'f'), message.substr(start.size()));
	EXPECT_EQ(parts[2].str(), numbers[2].str()) << "header thread number";

	return std::stoi(numbers[1].str());
}

// Checks the numbered lines and returns their numbers in file order.
std::vector<int> numbers_of(const std::vector<std::string>& lines)
{
	std::vector<int> numbers;

	for (const std::string& line : lines)
		numbers.push_back(check_line(line));

	return numbers;
}

void expect_consecutive(const std::vector<int>& numbers, int first, int last)
{
	std::vector<int> expected;

	for (int i = first; i <= last; i++)
		expected.push_back(i);

	EXPECT_EQ(expected, numbers);
}
// Gives each test a fresh folder under the working folder (the same path in
// the parent and in a child that re-runs the test), removed when it passed.
class FileLogDeathTest : public testing::Test
{
protected:
	void SetUp() override
	{
		dir = fs::path("orvlog_work") / testing::UnitTest::GetInstance()->current_test_info()->name();
		fs::remove_all(dir);
		fs::create_directories(dir);
	}

	void TearDown() override
	{
		if (!HasFailure())
			fs::remove_all(dir);
	}

	fs::path dir;
};
}  // namespace

TEST_F(FileLogDeathTest, RotatesToOldNameAboveLogFileSize)
{
	fs::path path = dir / "agent.log";
	fs::path backup = dir / "agent.log.old";

	std::ofstream(backup) << "stale backup\n";

	EXPECT_EXIT(write_log(path, 1), testing::ExitedWithCode(0), "");

	std::string old_content = read_file(backup);
	std::vector<std::string> old_lines = read_lines(backup);
	std::vector<std::string> live_lines = read_lines(path);

	// The previous backup is replaced by the whole file that passed the limit.
	ASSERT_FALSE(old_lines.empty());
	EXPECT_EQ(std::string::npos, old_content.find("stale backup"));
	EXPECT_LT(one_mb, old_content.size());
	// ... and was at most 1 MiB before its last line was written.
	EXPECT_GE(one_mb, old_content.substr(0, old_content.size() - 1).rfind('\n') + 1);

	std::vector<int> old_numbers = numbers_of(old_lines);
	int moved = static_cast<int>(old_numbers.size());

	expect_consecutive(old_numbers, 1, moved);

	// The live file restarted with the next line, and the standard streams
	// followed it.
	ASSERT_EQ(static_cast<size_t>(line_count - moved + 2), live_lines.size());
	EXPECT_EQ("probe on stdout", live_lines[live_lines.size() - 2]);
	EXPECT_EQ("probe on stderr", live_lines.back());
	live_lines.resize(live_lines.size() - 2);
	expect_consecutive(numbers_of(live_lines), moved + 1, line_count);
}

TEST_F(FileLogDeathTest, LogFileSizeZeroNeverRotates)
{
	fs::path path = dir / "agent.log";

	EXPECT_EXIT(write_log(path, 0), testing::ExitedWithCode(0), "");

	EXPECT_FALSE(fs::exists(dir / "agent.log.old"));
	EXPECT_LT(one_mb, fs::file_size(path));

	std::vector<std::string> lines = read_lines(path);

	ASSERT_EQ(static_cast<size_t>(line_count + 2), lines.size());
	EXPECT_EQ("probe on stdout", lines[line_count]);
	EXPECT_EQ("probe on stderr", lines[line_count + 1]);
	lines.resize(line_count);
	expect_consecutive(numbers_of(lines), 1, line_count);
}

TEST_F(FileLogDeathTest, FileThatCannotBeMovedIsTruncatedWithTwoLines)
{
	fs::path path = dir / "agent.log";
	fs::path backup = dir / "agent.log.old";

	// A folder that is not empty cannot be deleted or replaced by the file.
	fs::create_directories(backup);
	std::ofstream(backup / "keep") << "keep\n";

	EXPECT_EXIT(write_log(path, 1), testing::ExitedWithCode(0), "");

	EXPECT_TRUE(fs::is_directory(backup));

	std::vector<std::string> lines = read_lines(path);
	std::string name = path.string(), backup_name = backup.string();

	ASSERT_LE(4u, lines.size());
	EXPECT_EQ(0, check_line(lines[0]));
	EXPECT_EQ(0, check_line(lines[1]));

	std::string rename_line = message_of(lines[0]);
	std::string prefix = "cannot rename log file \"" + name + "\" to \"" + backup_name + "\": ";

	EXPECT_EQ(prefix, rename_line.substr(0, prefix.size()));
	EXPECT_TRUE(std::regex_match(rename_line.substr(prefix.size()), std::regex(R"(\[[0-9]+\] .+)"))) << rename_line;
	EXPECT_EQ("Logfile \"" + name + "\" size reached configured limit LogFileSize but moving it to \"" + backup_name +
					"\" failed. The logfile was truncated.",
			message_of(lines[1]));

	EXPECT_EQ("probe on stderr", lines.back());
	lines.pop_back();
	EXPECT_EQ("probe on stdout", lines.back());
	lines.pop_back();

	std::vector<int> numbers = numbers_of(std::vector<std::string>(lines.begin() + 2, lines.end()));

	ASSERT_FALSE(numbers.empty());
	EXPECT_LT(1, numbers.front());
	expect_consecutive(numbers, numbers.front(), line_count);
}

TEST_F(FileLogDeathTest, PathTooLongForItsBackupNameIsRefused)
{
	struct row
	{
		size_t length;
		const char* message;
	};
	// A path of 2044 bytes or more would need a backup name of 2048 or more.
	const row rows[] = {
			{2043, "unable to open log file"},
			{2044, "too long path for logfile"},
	};

	for (const row& r : rows)
	{
		std::string path = "orvlog_no_such_dir/";

		path.append(r.length - path.size(), 'a');
		std::string error;

		EXPECT_EQ(FAIL, orv_log_open(LOG_TYPE_FILE, LOG_LEVEL_WARNING, path.c_str(), 1, error)) << "length " << r.length;
		EXPECT_THAT(error, testing::StartsWith(r.message)) << "length " << r.length;
	}
}
