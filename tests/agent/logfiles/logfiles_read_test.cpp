/*
 * Runs whole checks of a log[] item against a real file. A check lists the file, compares it with
 * what the item remembers, reads on from the stored position, splits and matches lines, and hands
 * the values to the collector. The item carries position, file list and flags from one check to
 * the next, so the order of writes and checks within a test matters. The collector also keeps its
 * values across checks; tests clear it when they start over.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;
using strings = std::vector<std::string>;

class logfiles_read : public testing::Test
{
protected:
	std::string key(const std::string& rest = "") const { return "log[" + path + rest + "]"; }

	// The default leaves pattern and encoding empty and allows 1000 lines a second, so the budgets
	// do not get in the way of tests about something else.
	check_result check(const std::string& rest = ",,,1000", int refresh = 1)
	{
		return run_check(key(rest), false, item, out, refresh, regexps);
	}

	// Has to be declared before path, whose initializer uses it; members are initialized in the
	// order of their declaration.
	temp_dir tmp;
	std::string path = tmp.file("app.log");
	log_item_state item;
	collector out;
	global_regexp_list regexps;
};

// Each value carries the offset just after its line end, whichever kind it is: "one\n" ends at 4,
// "two\r\n" at 9, "three\r" at 15 and "four\n" at 20.
TEST_F(logfiles_read, lines_carry_the_position_after_them)
{
	write_file(path, "one\ntwo\r\nthree\rfour\n");
	item.mtime = 77;

	const check_result r = check();

	ASSERT_EQ(SUCCEED, r.ret) << r.error;
	ASSERT_EQ((strings{"one", "two", "three", "four"}), out.texts());
	EXPECT_EQ(4u, out.values[0].lastlogsize);
	EXPECT_EQ(9u, out.values[1].lastlogsize);
	EXPECT_EQ(15u, out.values[2].lastlogsize);
	EXPECT_EQ(20u, out.values[3].lastlogsize);
	// log[] keeps the item's mtime and reports none of its own.
	EXPECT_EQ(77, out.values[3].mtime);
	EXPECT_EQ(20u, r.lastlogsize_sent);
	EXPECT_EQ(77, r.mtime_sent);
	EXPECT_EQ(20u, item.lastlogsize);
	EXPECT_EQ(77, item.mtime);

	// Nothing new: nothing sent, nothing moved.
	out.values.clear();
	EXPECT_EQ(SUCCEED, check().ret);
	EXPECT_TRUE(out.values.empty());
	EXPECT_EQ(20u, item.lastlogsize);
}

TEST_F(logfiles_read, last_line_is_sent_once_its_end_arrives)
{
	write_file(path, "a\npart");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a"}), out.texts());
	// The position stays at 2, before "part", so the next check reads the unfinished line again
	// from its start. Once complete, "partial\n" ends at 10 and "b\n" at 12.
	EXPECT_EQ(2u, item.lastlogsize);
	EXPECT_EQ(1, item.logfiles[0].incomplete);

	append_file(path, "ial");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a"}), out.texts());

	append_file(path, "\nb\n");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a", "partial", "b"}), out.texts());
	EXPECT_EQ(12u, item.lastlogsize);
	EXPECT_EQ(0, item.logfiles[0].incomplete);
}

// A CR at the end of the data ends its line at once, without waiting for an LF. The LF that
// arrives later is byte 3 and yields no value; "b\r\n" then ends at 6 and the empty line at 8.
TEST_F(logfiles_read, cr_lf_split_across_writes_is_one_line_end)
{
	write_file(path, "a\r");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a"}), out.texts());
	EXPECT_EQ(2u, item.lastlogsize);

	append_file(path, "\nb\r\n\r\n");
	ASSERT_EQ(SUCCEED, check().ret);
	// The LF completes the earlier CR; the empty line written on purpose stays.
	EXPECT_EQ((strings{"a", "b", ""}), out.texts());
	EXPECT_EQ(6u, out.values[1].lastlogsize);
	EXPECT_EQ(8u, item.lastlogsize);
}

TEST_F(logfiles_read, cr_lf_split_across_reads_is_one_line_end)
{
	// The CR is the last byte of the first 256 KB read, its LF the first of
	// the next.
	const std::string filler(LOGFILE_READ_BUF_SIZE - 2, 'x');

	write_file(path, "a" + filler + "\r\nb\n");
	ASSERT_EQ(SUCCEED, check().ret);
	ASSERT_EQ(2u, out.values.size());
	EXPECT_EQ("a" + filler, out.values[0].value);
	// The position after the first line does not include the LF, which has not been read yet. That
	// LF and "b\n" add the 3 bytes checked last.
	EXPECT_EQ(LOGFILE_READ_BUF_SIZE, out.values[0].lastlogsize);
	EXPECT_EQ("b", out.values[1].value);
	EXPECT_EQ(LOGFILE_READ_BUF_SIZE + 3, item.lastlogsize);
}

TEST_F(logfiles_read, pattern_template_and_global_expressions)
{
	write_file(path, "error disk full\ninfo ok\nerror net down\n");
	ASSERT_EQ(SUCCEED, check(",\"error (\\w+)\",,1000,,\"dev=\\1\"").ret);
	EXPECT_EQ((strings{"dev=disk", "dev=net"}), out.texts());
	// Lines that do not match still move the position.
	EXPECT_EQ(39u, item.lastlogsize);

	// A fresh item has no position, so the same file is read again from its start.
	item = {};
	out.values.clear();
	add_global_regexp(regexps, "problems", "ERROR", EXPR_SUBSTRING, ',', 0);
	// Both expressions of the name have to hold: the line must contain "error", with case ignored,
	// and must not contain "net". That leaves only the first line.
	add_global_regexp(regexps, "problems", "net", EXPR_NO_SUBSTRING, ',', 1);
	ASSERT_EQ(SUCCEED, check(",@problems,,1000").ret);
	EXPECT_EQ((strings{"error disk full"}), out.texts());
}

// One line a second with an interval of 30 s allows 30 values a check, so 70 lines need three
// checks: 30, 30 and 10. The position stops after the last line sent, so nothing is lost or
// repeated.
TEST_F(logfiles_read, send_budget_is_maxlines_times_refresh)
{
	write_file(path, numbered("l", 1, 70));

	const check_result r = check(",,,1", 30);

	ASSERT_EQ(SUCCEED, r.ret);
	EXPECT_EQ(numbered_texts("l", 1, 30), out.texts());
	EXPECT_EQ(out.values.back().lastlogsize, item.lastlogsize);

	ASSERT_EQ(SUCCEED, check(",,,1", 30).ret);
	ASSERT_EQ(SUCCEED, check(",,,1", 30).ret);
	EXPECT_EQ(numbered_texts("l", 1, 70), out.texts());
}

// maxlines 1 and an interval of 1 s allow one value but four lines to be analysed. The first check
// passes four 6-byte lines and stops at 24 without a match; the second reaches "match" and ends at
// 36.
TEST_F(logfiles_read, analyse_budget_is_four_times_the_send_budget)
{
	write_file(path, "skip1\nskip2\nskip3\nskip4\nskip5\nmatch\n");
	ASSERT_EQ(SUCCEED, check(",match,,1").ret);
	EXPECT_TRUE(out.values.empty());
	EXPECT_EQ(24u, item.lastlogsize);

	ASSERT_EQ(SUCCEED, check(",match,,1").ret);
	EXPECT_EQ((strings{"match"}), out.texts());
	EXPECT_EQ(36u, item.lastlogsize);
}

TEST_F(logfiles_read, refused_value_stops_the_file_at_that_line)
{
	write_file(path, "m1\nx2\nm3\nm4\nm5\n");
	// The collector takes one value and refuses the next. A refusal is not an error of the check.
	out.accept_limit = 1;

	const check_result r = check(",m");

	ASSERT_EQ(SUCCEED, r.ret) << r.error;
	EXPECT_EQ((strings{"m1"}), out.texts());
	EXPECT_EQ(1, out.refused);
	// Past the line that did not match, before the refused one; no later
	// line moved it on.
	EXPECT_EQ(6u, item.lastlogsize);
	// This is the position of the last accepted value, whereas the item itself has also moved past
	// "x2".
	EXPECT_EQ(3u, r.lastlogsize_sent);

	out.accept_limit = -1;
	ASSERT_EQ(SUCCEED, check(",m").ret);
	EXPECT_EQ((strings{"m1", "m3", "m4", "m5"}), out.texts());
	EXPECT_EQ(15u, item.lastlogsize);
}

TEST_F(logfiles_read, skip_mode_starts_a_new_item_at_the_end)
{
	write_file(path, "old1\nold2\n");
	item.skip_old_data = 1;
	ASSERT_EQ(SUCCEED, check(",,,,skip").ret);
	EXPECT_TRUE(out.values.empty());
	EXPECT_EQ(10u, item.lastlogsize);
	// The flag works once. If it stayed set, the next check would skip the line appended below.
	EXPECT_EQ(0, item.skip_old_data);

	append_file(path, "new\n");
	ASSERT_EQ(SUCCEED, check(",,,,skip").ret);
	EXPECT_EQ((strings{"new"}), out.texts());

	// Mode "all" never skips, whatever the item says.
	log_item_state fresh;

	fresh.skip_old_data = 1;
	item = fresh;
	out.values.clear();
	ASSERT_EQ(SUCCEED, check(",,,,all").ret);
	EXPECT_EQ((strings{"old1", "old2", "new"}), out.texts());
}

TEST_F(logfiles_read, skip_mode_reads_a_file_that_appears_later_from_its_start)
{
	item.skip_old_data = 1;
	ASSERT_EQ(SUCCEED, check(",,,,skip").ret);
	// The flag is cleared even though there was no file to skip. Otherwise the first lines of a
	// file created later would be lost.
	EXPECT_EQ(0, item.skip_old_data);

	write_file(path, "first\n");
	ASSERT_EQ(SUCCEED, check(",,,,skip").ret);
	EXPECT_EQ((strings{"first"}), out.texts());
}

TEST_F(logfiles_read, truncated_file_is_read_from_its_start)
{
	write_file(path, "aaaa\nbbbb\n");
	ASSERT_EQ(SUCCEED, check().ret);
	write_file(path, "c\n");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"aaaa", "bbbb", "c"}), out.texts());
	EXPECT_EQ(2u, item.lastlogsize);

	// After a restart the server's position is all there is.
	log_item_state restarted;

	// A new state has no file list to compare with. Position 100 lies beyond the 2 bytes of the
	// file, so it cannot belong to it and reading starts at 0.
	restarted.lastlogsize = 100;
	item = restarted;
	out.values.clear();
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"c"}), out.texts());
}

// The 300 KB line exceeds the buffer by 44 KB. Its first 256 KB go out as one value with the
// position 7 + 256 KB, where 7 is the length of "before\n". The rest is passed over up to the line
// end, after which large_record is 0 again and "after" is read normally.
TEST_F(logfiles_read, large_record_sends_its_first_256_kb)
{
	const std::string big(300 * 1024, 'y');

	write_file(path, "before\n" + big + "\nafter\n");

	std::vector<std::string> lines = stderr_lines([&] { ASSERT_EQ(SUCCEED, check().ret); });

	ASSERT_EQ(3u, out.values.size());
	EXPECT_EQ("before", out.values[0].value);
	EXPECT_EQ(std::string(LOGFILE_READ_BUF_SIZE, 'y'), out.values[1].value);
	EXPECT_EQ(7 + LOGFILE_READ_BUF_SIZE, out.values[1].lastlogsize);
	EXPECT_EQ("after", out.values[2].value);
	EXPECT_EQ(0, item.large_record);
	EXPECT_EQ((strings{"Warning: Logfile contains a large record: \"" + std::string(64, 'y') +
			"\" (showing only the first 64 characters). Only the first 256 kB will be analyzed, the rest will be"
			" ignored while Orvane agent is running."}),
			lines);
}

TEST_F(logfiles_read, utf16_log_is_split_and_converted)
{
	using namespace std::string_literals;

	// "Привет\r\n" and "ok\n" in UTF-16LE.
	const std::string first = "\x1f\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\r\0\n\0"s;
	const std::string second = "o\0k\0\n\0"s;

	write_file(path, first + second);
	ASSERT_EQ(SUCCEED, check(",,UTF-16LE,1000").ret);
	EXPECT_EQ((strings{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "ok"}), out.texts());
	// Positions count raw bytes of the file and not the converted text: eight UTF-16 units make 16
	// here, and the second line adds 6.
	EXPECT_EQ(first.size(), out.values[0].lastlogsize);
	EXPECT_EQ(first.size() + second.size(), item.lastlogsize);

	item = {};
	out.values.clear();
	write_file(path, "\xcf\xf0\xe8\xe2\xe5\xf2\n");
	ASSERT_EQ(SUCCEED, check(",,windows-1251,1000").ret);
	EXPECT_EQ((strings{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}), out.texts());
}

TEST_F(logfiles_read, digest_grows_with_what_was_read_of_a_short_file)
{
	write_file(path, "a1\n");

	collector inner;
	bool grown = false;
	// Appends to the file while its first line is being delivered, after the file was listed with
	// 3 bytes. The same pass then reads on to 9 bytes.
	const logfile_sink sink = [&](const char* value, uint64_t lastlogsize, int64_t mtime) {
		if (!grown)
		{
			grown = true;
			append_file(path, "a2\na3\n");
		}

		return inner.sink()(value, lastlogsize, mtime);
	};
	uint64_t lastlogsize_sent = 0;
	int64_t mtime_sent = 0;
	std::string error;

	// Called directly, because run_check works with a collector and this test needs its own sink.
	ASSERT_EQ(SUCCEED, process_logfile_item(parse_logfile_key(key(",,,1000").c_str(), 20), false, 1, {}, item, sink,
			lastlogsize_sent, mtime_sent, error)) << error;
	EXPECT_EQ((strings{"a1", "a2", "a3"}), inner.texts());
	// The listed size stays at 3 while the digest now covers the 9 bytes read. A digest over 3
	// bytes would not notice the rewrite below, which keeps the first line.
	EXPECT_EQ(3u, item.logfiles[0].size);
	EXPECT_EQ(9, item.logfiles[0].md5size);

	// Rewritten with the same first line: the 3 bytes listed still match,
	// the 9 bytes read do not, so it is read from its start.
	write_file(path, "a1\nb2\nb3\nb4\n");
	ASSERT_EQ(SUCCEED, check().ret);
	EXPECT_EQ((strings{"a1", "b2", "b3", "b4"}), out.texts());
}

// The first two failures look like success with an empty error and only raise the counter; the
// third is reported. A successful check sets the counter back to 0, so only failures in a row add
// up.
TEST_F(logfiles_read, processing_errors_are_suppressed_twice)
{
	const std::string message = "Cannot obtain information for file \"" + path + "\": ";

	for (int i = 1; i <= 2; i++)
	{
		const check_result r = check();

		EXPECT_EQ(SUCCEED, r.ret);
		EXPECT_EQ("", r.error);
		EXPECT_EQ(i, item.suppressed_errors);
	}

	const check_result r = check();

	EXPECT_EQ(FAIL, r.ret);
	EXPECT_EQ(0u, r.error.find(message)) << r.error;
	EXPECT_LT(message.size(), r.error.size());

	item.suppressed_errors = 1;
	write_file(path, "x\n");
	EXPECT_EQ(SUCCEED, check().ret);
	EXPECT_EQ(0, item.suppressed_errors);
}

TEST_F(logfiles_read, a_match_that_would_take_hours_fails_the_check_in_time)
{
	// splitting a line five ways: the engine's time grows as the fifth
	// power of the line's length
	const std::string rest = ",\"(.*)(.*)(.*)(.*)(.*)\\5\\4\\3\\2\\1x\",,1000";

	// "short" ends at 6 and fails to match quickly. The run of 'a' has no "x" to end a match, so
	// the engine would try every way to split it until the time limit stops it.
	write_file(path, "short\n" + std::string(200, 'a') + "\nlast\n");
	// One second keeps the three rounds short. The limit outlives this test, so it is set again at
	// the end.
	regexp_set_time_limit(1);

	for (int i = 1; i <= 3; i++)
	{
		const auto start = std::chrono::steady_clock::now();
		const check_result r = check(rest);
		const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

		// suppressed twice like other processing errors, then the item's error
		EXPECT_EQ(3 == i ? FAIL : SUCCEED, r.ret) << i;
		EXPECT_EQ(3 == i ? "Timeout while processing item." : "", r.error) << i;
		// the long line is read again by the next check
		EXPECT_EQ(6u, item.lastlogsize) << i;
		// the time limit and at most a second more
		EXPECT_GE(2.0, took.count()) << i;
	}

	EXPECT_TRUE(out.values.empty());
	regexp_set_time_limit(3);
}
}  // namespace
