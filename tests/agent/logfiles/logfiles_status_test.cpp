// The status of a log file, by its path and from a handle open on it: the
// same size, write time and kind, which a check reads from the file it has
// open instead of opening the path once more.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "logfiles_test_util.h"
#include "orvsys.h"

namespace
{
using namespace logfiles_test;

struct status_case
{
	const char* name;
	size_t size;
	int64_t mtime;
	int64_t mtime_ns;  // a multiple of 100, which every system keeps
};

void PrintTo(const status_case& c, std::ostream* os)
{
	*os << c.name;
}

class log_status : public ::testing::TestWithParam<status_case>
{
protected:
	void SetUp() override { orv_import_optional_functions(); }
};

void expect_status(const status_case& c, const logfile_status& status)
{
	EXPECT_TRUE(status.regular);
	EXPECT_FALSE(status.directory);
	EXPECT_EQ(c.size, status.size);
	EXPECT_EQ(c.mtime, status.mtime);
	EXPECT_EQ(c.mtime_ns, status.mtime_ns);
}

TEST_P(log_status, of_the_path_and_of_the_open_file)
{
	const status_case& c = GetParam();
	temp_dir tmp;
	const std::string path = tmp.file("app.log");
	logfile_status by_path, by_handle;
	logfile_reader reader;
	std::string error;

	write_file(path, std::string(c.size, 'x'));
	set_mtime(path, c.mtime, c.mtime_ns);

	ASSERT_EQ(SUCCEED, logfile_stat(path.c_str(), by_path, error)) << error;
	expect_status(c, by_path);

	ASSERT_EQ(SUCCEED, reader.open(path.c_str(), error)) << error;
	ASSERT_EQ(SUCCEED, reader.status(by_handle, error)) << error;
	expect_status(c, by_handle);

	// A file that grows while it is open shows its new size.
	append_file(path, "more\n");
	ASSERT_EQ(SUCCEED, reader.status(by_handle, error)) << error;
	EXPECT_EQ(c.size + 5, by_handle.size);
}

const status_case status_cases[] = {
	{"empty", 0, 1700000000, 0},
	{"one_line", 5, 1500000000, 123456700},
	{"past_4_gib_seconds", 300000, 4400000000, 999999900},
};

INSTANTIATE_TEST_SUITE_P(logfiles, log_status, ::testing::ValuesIn(status_cases),
		[](const ::testing::TestParamInfo<status_case>& info) { return std::string(info.param.name); });

TEST(logfiles_status, a_directory_is_no_regular_file)
{
	temp_dir tmp;
	logfile_status status;
	std::string error;

	ASSERT_EQ(SUCCEED, logfile_stat(tmp.dir().c_str(), status, error)) << error;
	EXPECT_TRUE(status.directory);
	EXPECT_FALSE(status.regular);
	EXPECT_EQ(FAIL, logfile_stat(tmp.file("missing.log").c_str(), status, error));
	EXPECT_FALSE(error.empty());
}

}

namespace
{
// A file that is listed and then gone by the time it is read: the check
// fails with the text of a file without a status, as when the path's status
// was read before the file was opened.
TEST(logfiles_status, a_file_gone_before_it_is_read_has_no_status)
{
	temp_dir tmp;
	const std::string first = tmp.file("app.1.log"), second = tmp.file("app.2.log");
	log_item_state item;
	std::string error;
	uint64_t lastlogsize_sent = 0;
	int64_t mtime_sent = 0;
	std::vector<std::string> values;

	write_file(first, "one\n");
	set_mtime(first, 1600000000);
	write_file(second, "two\n");
	set_mtime(second, 1600000100);

	// The first file's value removes the second file, which is read next.
	const logfile_sink sink = [&](const char* value, uint64_t, int64_t) {
		values.emplace_back(value);
		std::remove(second.c_str());
		return SUCCEED;
	};
	const std::string key = "logrt[" + tmp.dir() + "app\\..*\\.log,,,1000]";
	const logfile_params params = parse_logfile_key(key.c_str(), 20);

	item.suppressed_errors = 2;
	EXPECT_EQ(FAIL, process_logfile_item(params, true, 1, {}, item, sink, lastlogsize_sent, mtime_sent, error));
	EXPECT_EQ(std::vector<std::string>{"one"}, values);
	EXPECT_EQ(0u, error.find("Cannot obtain information for file \"" + second + "\": ")) << error;
}
}
