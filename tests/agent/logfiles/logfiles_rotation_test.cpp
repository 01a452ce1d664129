#include <gtest/gtest.h>

#include <ctime>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;
using strings = std::vector<std::string>;

// A logrt[] item over "app.log*" in a scratch directory, with file times set
// by the test (in the past, so that no clock looks set back).
class logfiles_rotation : public testing::Test
{
protected:
	std::string key(const std::string& pattern = "^app\\.log") const
	{
		return "logrt[\"" + tmp.dir() + pattern + "\",,,1000]";
	}

	check_result check(const std::string& pattern = "^app\\.log") { return run_check(key(pattern), true, item, out); }

	std::string file(const std::string& name) const { return tmp.file(name); }

	void write(const std::string& name, const std::string& text, int64_t mtime, int64_t ns = 0)
	{
		write_file(file(name), text);
		set_mtime(file(name), mtime, ns);
	}

	void append(const std::string& name, const std::string& text, int64_t mtime, int64_t ns = 0)
	{
		append_file(file(name), text);
		set_mtime(file(name), mtime, ns);
	}

	void rename(const std::string& from, const std::string& to)
	{
		std::filesystem::rename(std::filesystem::path(file(from)), std::filesystem::path(file(to)));
	}

	temp_dir tmp;
	log_item_state item;
	collector out;
	const int64_t base = static_cast<int64_t>(std::time(nullptr)) - 1000;
};

TEST_F(logfiles_rotation, rename_keeps_the_position_and_reads_the_new_file_from_its_start)
{
	write("app.log", numbered("l", 1, 3), base);
	ASSERT_EQ(SUCCEED, check().ret);

	append("app.log", numbered("l", 4, 5), base + 1);
	rename("app.log", "app.log.1");
	write("app.log", numbered("l", 6, 7), base + 2);

	const check_result r = check();

	ASSERT_EQ(SUCCEED, r.ret) << r.error;
	EXPECT_EQ(numbered_texts("l", 1, 7), out.texts());
	// Each value carries the time of the file it came from.
	EXPECT_EQ(base + 1, out.values[4].mtime);
	EXPECT_EQ(base + 2, out.values[6].mtime);
	EXPECT_EQ(base + 2, r.mtime_sent);
	EXPECT_EQ(base + 2, item.mtime);
	EXPECT_EQ(numbered("l", 6, 7).size(), item.lastlogsize);

	// Another generation: nothing read twice.
	rename("app.log.1", "app.log.2");
	rename("app.log", "app.log.1");
	write("app.log", numbered("l", 8, 8), base + 3);
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(numbered_texts("l", 1, 8), out.texts());
}

TEST_F(logfiles_rotation, files_of_the_same_time_go_by_name_rotated_first)
{
	write("app.log", numbered("new", 1, 2), base);
	write("app.log.1", numbered("old", 1, 2), base);
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"old1", "old2", "new1", "new2"}), out.texts());
}

TEST_F(logfiles_rotation, new_file_scheme_keeps_the_order_of_writes_within_a_second)
{
	// Names that grow with each new file: the newer name is the greater one,
	// and only the finer time shows which was written last.
	write("app.log-0001", numbered("a", 1, 2), base, 100);
	write("app.log-0002", numbered("b", 1, 2), base, 200);
	ASSERT_EQ(SUCCEED, check().ret);

	append("app.log-0002", numbered("b", 3, 3), base, 300);
	write("app.log-0003", numbered("c", 1, 1), base, 400);
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a1", "a2", "b1", "b2", "b3", "c1"}), out.texts());
}

TEST_F(logfiles_rotation, copy_truncate_continues_in_the_copy)
{
	write("app.log", numbered("l", 1, 3), base);
	ASSERT_EQ(SUCCEED, check().ret);

	append("app.log", numbered("l", 4, 5), base + 1);
	std::filesystem::copy_file(std::filesystem::path(file("app.log")), std::filesystem::path(file("app.log.1")));
	set_mtime(file("app.log.1"), base + 2);
	write("app.log", numbered("l", 6, 7), base + 3);

	const check_result r = check();

	ASSERT_EQ(SUCCEED, r.ret) << r.error;
	EXPECT_EQ(numbered_texts("l", 1, 7), out.texts());
}

TEST_F(logfiles_rotation, copy_and_delete_continues_in_the_copy)
{
	write("app.log", numbered("l", 1, 3), base);
	ASSERT_EQ(SUCCEED, check().ret);

	append("app.log", numbered("l", 4, 4), base + 1);
	std::filesystem::copy_file(std::filesystem::path(file("app.log")), std::filesystem::path(file("app.log.1")));
	set_mtime(file("app.log.1"), base + 1);
	std::filesystem::remove(std::filesystem::path(file("app.log")));
	write("app.log", numbered("l", 5, 5), base + 2);

	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(numbered_texts("l", 1, 5), out.texts());
}

TEST_F(logfiles_rotation, mtime_change_without_size_change)
{
	write("app.log", numbered("l", 1, 2), base);
	ASSERT_EQ(SUCCEED, check().ret);

	// The first look fails silently and sends nothing.
	set_mtime(file("app.log"), base + 1);
	check_result r = check();
	EXPECT_EQ(SUCCEED, r.ret);
	EXPECT_EQ(1, item.suppressed_errors);
	EXPECT_EQ(numbered_texts("l", 1, 2), out.texts());

	// Grown meanwhile: the same file, read on.
	append("app.log", numbered("l", 3, 3), base + 1);
	r = check();
	EXPECT_EQ(SUCCEED, r.ret);
	EXPECT_EQ(0, item.suppressed_errors);
	EXPECT_EQ(numbered_texts("l", 1, 3), out.texts());

	// Still the same size at the second look: a new file, read from its start.
	set_mtime(file("app.log"), base + 2);
	EXPECT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"l1", "l2", "l3", "l1", "l2", "l3"}), out.texts());
}

TEST_F(logfiles_rotation, restart_continues_from_the_server_position)
{
	write("app.log.1", numbered("old", 1, 2), base);
	write("app.log", numbered("l", 1, 4), base + 10);

	// What the server kept: after l2 of app.log, modified at base + 10.
	item.lastlogsize = numbered("l", 1, 2).size();
	item.mtime = base + 10;

	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"l3", "l4"}), out.texts());
}

TEST_F(logfiles_rotation, restart_after_a_rotation_while_stopped)
{
	write("app.log", numbered("l", 1, 4), base + 10);
	rename("app.log", "app.log.1");
	write("app.log", numbered("l", 5, 6), base + 20);

	item.lastlogsize = numbered("l", 1, 2).size();
	item.mtime = base + 10;

	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(numbered_texts("l", 3, 6), out.texts());
}

TEST_F(logfiles_rotation, a_file_read_again_goes_on_from_its_own_position)
{
	write("app.log.1", numbered("a", 1, 2), base);
	write("app.log", numbered("b", 1, 2), base + 10);
	ASSERT_EQ(SUCCEED, check().ret);

	// Both grow within one second, app.log last; app.log, the file being
	// followed, grows again while it is read, so the walk comes back to it
	// after app.log.1.
	append("app.log.1", numbered("a", 3, 3), base + 11, 100);
	append("app.log", numbered("b", 3, 3), base + 11, 200);

	bool grown = false;
	collector inner;
	logfile_sink sink = [&](const char* value, uint64_t lastlogsize, int64_t mtime) {
		if (!grown && std::string("b3") == value)
		{
			grown = true;
			append_file(file("app.log"), "b4\n");
		}

		return inner.sink()(value, lastlogsize, mtime);
	};
	uint64_t lastlogsize_sent = 0;
	int64_t mtime_sent = 0;
	std::string error;

	ASSERT_EQ(SUCCEED, process_logfile_item(parse_logfile_key(key().c_str(), 20), true, 1, {}, item, sink,
			lastlogsize_sent, mtime_sent, error)) << error;
	EXPECT_EQ((strings{"b3", "b4", "a3"}), inner.texts());
	ASSERT_EQ(2u, item.logfiles.size());
	EXPECT_EQ(numbered("a", 1, 3).size(), item.logfiles[0].processed_size);
	EXPECT_EQ(numbered("b", 1, 4).size(), item.logfiles[1].processed_size);
}

TEST_F(logfiles_rotation, an_older_file_written_again_goes_on_from_where_it_was)
{
	write("app.log.1", numbered("a", 1, 2), base);
	write("app.log", numbered("b", 1, 2), base + 10);
	ASSERT_EQ(SUCCEED, check().ret);

	// Older than the item's mtime now, but unchanged: it stays listed.
	ASSERT_EQ(SUCCEED, check().ret);
	ASSERT_EQ(2u, item.logfiles.size());

	append("app.log.1", numbered("a", 3, 3), base + 20);
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a1", "a2", "b1", "b2", "a3"}), out.texts());
}

TEST_F(logfiles_rotation, no_matching_files)
{
	write("other.log", "x\n", base);
	item.lastlogsize = 55;

	std::vector<std::string> lines = stderr_lines([&] { EXPECT_EQ(SUCCEED, check().ret); });

	EXPECT_TRUE(out.values.empty());
	EXPECT_EQ(0u, item.lastlogsize);
	EXPECT_EQ(0, item.suppressed_errors);
	EXPECT_TRUE(has_line_ending_with(lines, "there are no recently modified files matching \"^app\\.log\" in \"" +
			tmp.dir() + "\""));

	// The file list of an earlier check is kept while no file matches.
	write("app.log", "a\n", base);
	ASSERT_EQ(SUCCEED, check().ret);
	std::filesystem::remove(std::filesystem::path(file("app.log")));
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(1u, item.logfiles.size());
}

TEST_F(logfiles_rotation, missing_directory_fails_after_two_suppressed_checks)
{
	// A relative path: no part of it exists.
	const std::string key = std::string("logrt[orv_missing_dir") + logfile_path_separator + "app.*]";

	EXPECT_EQ(SUCCEED, run_check(key, true, item, out).ret);
	EXPECT_EQ(SUCCEED, run_check(key, true, item, out).ret);

	const check_result r = run_check(key, true, item, out);

	EXPECT_EQ(FAIL, r.ret);
	EXPECT_EQ("Non-existing disk or directory.", r.error);
}

TEST_F(logfiles_rotation, a_file_replaced_after_listing_is_left_for_the_next_check)
{
	write("app.log", numbered("l", 1, 2), base);

	std::vector<logfile> list;
	std::string error;
	int mode = 0;

	ASSERT_EQ(logfile_list_result::ok, make_logfile_list(false, file("app.log").c_str(), 0, {}, mode, list, error));

	// Rotated between the listing and the reading.
	rename("app.log", "app.log.1");
	write("app.log", numbered("n", 1, 5), base + 1);

	logfile_params params;

	params.file = file("app.log");
	params.maxlines = 1000;
	logfile_budget budget{1000, 4000};
	unsigned char skip = 0;
	int large = 0;
	int64_t mtime_sent = 0, mtime = 0;
	uint64_t lastlogsize_sent = 0, lastlogsize = 0;
	const logfile_sink sink = out.sink();
	logfile_reading r{params, {}, sink, false, mode, budget, skip, large, lastlogsize_sent, mtime_sent};

	ASSERT_EQ(SUCCEED, process_log(r, list[0], lastlogsize, mtime, error)) << error;
	EXPECT_TRUE(r.stop);
	EXPECT_TRUE(out.values.empty());
	EXPECT_EQ(0u, lastlogsize);
}
}  // namespace
