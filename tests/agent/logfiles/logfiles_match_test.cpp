/*
 * Checks how the files known from the previous check are paired with those found now. is_same_file
 * judges one pair, setup_old2new writes the verdicts as '0' and '1' into a matrix with old files
 * as rows and new ones as columns, and resolve_old2new thins it so that a file has at most one
 * partner. map_copies runs on a matrix already filled by setup_old2new and adds a pair for a file
 * that was copied and then truncated. Entries are mostly made up in memory; real files are written
 * where contents must be read again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <mbedtls/md5.h>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;

// Makes an entry without a file on disk. The device is fixed, so only ino tells identities apart.
// head is the text that was hashed and may be shorter than size says, which is how a digest over
// part of a file is set up.
logfile entry(const std::string& name, uint64_t ino, int64_t mtime, uint64_t size, const std::string& head)
{
	logfile f;

	f.filename = name;
	f.dev = 7;
	f.ino_lo = ino;
	f.mtime = mtime;
	f.size = size;
	f.md5size = static_cast<int>(head.size());
	mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(head.data()), head.size(), f.md5buf);

	return f;
}

// Gives the verdicts readable names, so that a failed comparison prints a word instead of an enum
// value.
const char* same_text(logfile_same s)
{
	switch (s)
	{
		case logfile_same::same:
			return "same";
		case logfile_same::different:
			return "different";
		case logfile_same::retry:
			return "retry";
		default:
			return "error";
	}
}

// Identity counts only when the mode provides one, and a changed name does not matter: "a" and "b"
// are the same file under LOGFILE_ID_NONE. An earlier time or a smaller size means another file. A
// later time with an equal size stays undecided. An old file of size 0 has no bytes to contradict
// a longer one, so it counts as the same.
TEST(logfiles_match, is_same_file_rules)
{
	const struct
	{
		const char* name;
		logfile old, cur;
		int mode;
		logfile_same expected;
	} cases[] = {
			{"identical", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 10, 5, "abcde"), LOGFILE_ID_INDEX,
					logfile_same::same},
			{"other index", entry("a", 1, 10, 5, "abcde"), entry("a", 2, 10, 5, "abcde"), LOGFILE_ID_INDEX,
					logfile_same::different},
			{"other index without identity", entry("a", 1, 10, 5, "abcde"), entry("b", 2, 10, 5, "abcde"),
					LOGFILE_ID_NONE, logfile_same::same},
			{"older now", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 9, 5, "abcde"), LOGFILE_ID_INDEX,
					logfile_same::different},
			{"shorter now", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 11, 4, "abcd"), LOGFILE_ID_INDEX,
					logfile_same::different},
			{"newer, same size", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 11, 5, "abcde"), LOGFILE_ID_INDEX,
					logfile_same::retry},
			{"other digest", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 10, 5, "xbcde"), LOGFILE_ID_INDEX,
					logfile_same::different},
			{"digest shorter than old", entry("a", 1, 10, 5, "abcde"), entry("a", 1, 11, 9, "abcd"),
					LOGFILE_ID_INDEX, logfile_same::different},
			{"empty old file", entry("a", 1, 10, 0, ""), entry("a", 1, 11, 9, "abcdefghi"), LOGFILE_ID_INDEX,
					logfile_same::same},
	};

	for (const auto& c : cases)
	{
		logfile old = c.old;
		std::string error;

		EXPECT_STREQ(same_text(c.expected), same_text(is_same_file(old, c.cur, c.mode, error))) << c.name;
	}

	// The 128-bit id compares its high half too.
	logfile old = entry("a", 1, 10, 5, "abcde"), cur = old;
	std::string error;

	cur.ino_hi = 1;
	// The index mode ignores the high half, so the same pair gives opposite verdicts in the two
	// modes.
	EXPECT_EQ(logfile_same::same, is_same_file(old, cur, LOGFILE_ID_INDEX, error));
	EXPECT_EQ(logfile_same::different, is_same_file(old, cur, LOGFILE_ID_128, error));

	// Without a digest nothing can be proven, so even an entry compared with itself counts as
	// different.
	old.md5size = -1;
	EXPECT_EQ(logfile_same::different, is_same_file(old, old, LOGFILE_ID_INDEX, error));
}

// The old digest covers 11 bytes and the new one 23, so they cannot be compared directly. The
// current file is opened by its name and its first 11 bytes are hashed for the comparison, which
// is why it has to exist on disk here.
TEST(logfiles_match, longer_file_is_hashed_over_the_old_length)
{
	temp_dir tmp;
	const std::string path = tmp.file("app.log");

	write_file(path, "first line\nsecond line\n");

	logfile old = entry(path, 1, 10, 11, "first line\n");
	logfile cur = entry(path, 1, 11, 23, "first line\nsecond line\n");
	std::string error;

	EXPECT_EQ(logfile_same::same, is_same_file(old, cur, LOGFILE_ID_INDEX, error));

	old = entry(path, 1, 10, 11, "other line\n");
	EXPECT_EQ(logfile_same::different, is_same_file(old, cur, LOGFILE_ID_INDEX, error));

	// When the file to hash cannot be opened, the verdict is error and not different, so a failed
	// read is not mistaken for a new file.
	cur.filename = tmp.file("gone.log");
	EXPECT_EQ(logfile_same::error, is_same_file(old, cur, LOGFILE_ID_INDEX, error));
	EXPECT_EQ(0u, error.find("Cannot open file \"" + cur.filename + "\": ")) << error;
}

// The old entry carries the state between checks. The first undecided comparison sets mtime_retry
// and fails the whole mapping; the second, still with 5 bytes, settles for a new file. Growth to 9
// bytes makes it the same file again.
TEST(logfiles_match, mtime_change_without_size_change_is_decided_at_the_next_check)
{
	std::vector<logfile> old_list{entry("a", 1, 10, 5, "abcde")};
	std::vector<logfile> touched{entry("a", 1, 11, 5, "abcde")};
	logfile_old2new map;
	// Starts non-empty, because FAIL with an empty text is the signal for "try later" and the call
	// has to clear it.
	std::string error = "x";
	int ret = SUCCEED;

	std::vector<std::string> lines = stderr_lines([&] {
		ret = setup_old2new(map, old_list, touched, LOGFILE_ID_INDEX, error);
	});

	EXPECT_EQ(FAIL, ret);
	EXPECT_EQ("", error);
	EXPECT_EQ(1, old_list[0].mtime_retry);
	EXPECT_EQ((std::vector<std::string>{"Warning: the modification time of log file \"a\" has been updated without"
										" changing its size, try checking again later"}),
			lines);

	// Still the same size: a new file.
	lines = stderr_lines([&] { ret = setup_old2new(map, old_list, touched, LOGFILE_ID_INDEX, error); });
	EXPECT_EQ(SUCCEED, ret);
	EXPECT_EQ('0', map.at(0, 0));
	EXPECT_EQ((std::vector<std::string>{"Warning: after changing modification time the size of log file \"a\" still"
										" has not been updated, consider it to be a new file"}),
			lines);

	// Grown meanwhile: the same file, and the mark is cleared.
	std::vector<logfile> grown{entry("a", 1, 11, 9, "abcdefghi")};

	// The entry was hashed over 9 bytes. Giving it the old digest over 5 bytes makes the two
	// directly comparable, so no file named "a" has to be opened.
	grown[0].md5size = 5;
	std::memcpy(grown[0].md5buf, old_list[0].md5buf, 16);
	EXPECT_EQ(SUCCEED, setup_old2new(map, old_list, grown, LOGFILE_ID_INDEX, error));
	EXPECT_EQ('1', map.at(0, 0));
	EXPECT_EQ(0, old_list[0].mtime_retry);
}

// Builds a matrix from rows of '0' and '1', resolves it and returns its rows.
std::vector<std::string> resolved(const std::vector<std::string>& rows)
{
	logfile_old2new map;
	std::string error;

	// The column count comes from the first row, so an empty input must not touch rows[0].
	EXPECT_EQ(SUCCEED, map.init(rows.size(), rows.empty() ? 0 : rows[0].size(), error));

	for (size_t i = 0; i < rows.size(); i++)
	{
		for (size_t j = 0; j < rows[i].size(); j++)
			map.at(i, j) = rows[i][j];
	}

	resolve_old2new(map);

	std::vector<std::string> out(rows.size());

	for (size_t i = 0; i < rows.size(); i++)
	{
		for (size_t j = 0; j < map.cols(); j++)
			out[i] += map.at(i, j);
	}

	return out;
}

// With at least as many new files as old, rows are served from the first: {"11", "11"} gives new
// file 0 to old file 0 and new file 1 to old file 1. With more old files than new, the walk starts
// at the last row: of three rows "11", the third takes column 1, the second column 0, and the
// first gets nothing. Lists are sorted by time, so the oldest file is the one left out.
TEST(logfiles_match, resolve_old2new)
{
	using rows = std::vector<std::string>;
	const struct
	{
		const char* name;
		rows in, out;
	} cases[] = {
			{"unique stays", {"100", "010"}, {"100", "010"}},
			{"one old, two new", {"11"}, {"10"}},
			{"two old, one new: the newest old file wins", {"1", "1"}, {"0", "1"}},
			{"forward walk", {"110", "001", "011"}, {"100", "001", "010"}},
			{"unique pair protected", {"100", "010", "011"}, {"100", "010", "001"}},
			{"square ambiguity from the first", {"11", "11"}, {"10", "01"}},
			{"more old than new, backwards", {"11", "11", "11"}, {"00", "10", "01"}},
			{"row with one choice first", {"10", "11"}, {"10", "01"}},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.out, resolved(c.in)) << c.name;
}

// The first product does not fit size_t: with 64 bits, SIZE_MAX / 2 times 3 wraps to 2^63 - 3. The
// second, 10^10 cells, would fit but is refused as too large. After these failures the same map
// can still be set up with 100 x 1000 cells, and a row without a '1' answers -1.
TEST(logfiles_match, matrix_size_is_checked_before_allocation)
{
	logfile_old2new map;
	std::string error;

	EXPECT_EQ(FAIL, map.init(SIZE_MAX / 2, 3, error));
	EXPECT_EQ(0u, error.find("Too many log files to compare: ")) << error;
	EXPECT_EQ(FAIL, map.init(100000, 100000, error));
	EXPECT_EQ(SUCCEED, map.init(100, 1000, error));
	EXPECT_EQ(-1, map.first_in_row(99));
}

TEST(logfiles_match, copy_of_a_truncated_file_continues_it)
{
	temp_dir tmp;
	const std::string head = numbered("line ", 1, 3);
	const std::string copy = tmp.file("app.log.1");

	// The copy has to exist on disk: its own digest covers six lines and the old one three, so its
	// beginning is hashed again.
	write_file(copy, head + numbered("line ", 4, 6));

	// The old file had 3 lines, all read; it has been copied (new identity)
	// with 3 more lines and then truncated (same identity, shorter).
	std::vector<logfile> old_list{entry(tmp.file("app.log"), 1, 10, head.size(), head)};
	std::vector<logfile> new_list{entry(copy, 2, 12, head.size() * 2, head + numbered("line ", 4, 6)),
			entry(tmp.file("app.log"), 1, 12, 7, "line 7\n")};

	// Marks all of the old file as read.
	old_list[0].processed_size = head.size();
	old_list[0].seq = 1;

	logfile_old2new map;
	std::string error;

	ASSERT_EQ(SUCCEED, setup_old2new(map, old_list, new_list, LOGFILE_ID_INDEX, error));
	// The copy has another identity and the original is now shorter, so the plain rules leave the
	// old file without a partner. map_copies then finds the copy in column 0 by its contents.
	EXPECT_EQ(-1, map.first_in_row(0));
	ASSERT_EQ(SUCCEED, map_copies(map, old_list, new_list, LOGFILE_ID_INDEX, error)) << error;
	EXPECT_EQ(0, map.first_in_row(0));

	// Without identities the digest rules find the copy by themselves, and
	// nothing is added.
	ASSERT_EQ(SUCCEED, setup_old2new(map, old_list, new_list, LOGFILE_ID_NONE, error));
	EXPECT_EQ(0, map.first_in_row(0));
	ASSERT_EQ(SUCCEED, map_copies(map, old_list, new_list, LOGFILE_ID_NONE, error));
	// The truncated file must not become a second partner of the old one.
	EXPECT_EQ('0', map.at(0, 1));
}

TEST(logfiles_match, no_copy_is_looked_for_without_evidence)
{
	const std::string head = "same banner\n";

	// An old generation that was deleted, while a new file of another
	// identity starts with the same bytes: not the file being followed, and
	// its identity did not survive, so it is not taken for a copy.
	std::vector<logfile> old_list{entry("app.log.3", 1, 10, head.size(), head), entry("app.log", 2, 20, 30, head)};
	std::vector<logfile> new_list{entry("app.log", 3, 30, 40, head), entry("app.log.1", 2, 20, 30, head)};

	old_list[0].processed_size = head.size();
	old_list[0].seq = 1;
	old_list[1].processed_size = 30;
	old_list[1].seq = 2;

	logfile_old2new map;
	std::string error;

	ASSERT_EQ(SUCCEED, setup_old2new(map, old_list, new_list, LOGFILE_ID_INDEX, error));
	ASSERT_EQ(SUCCEED, map_copies(map, old_list, new_list, LOGFILE_ID_INDEX, error));
	// Identity 1 is in neither new entry, unlike in the previous test, where the truncated
	// original was still listed. Equal first bytes alone are not enough, so the old file stays
	// unpaired.
	EXPECT_EQ(-1, map.first_in_row(0));
	// Identity 2 has moved from app.log to app.log.1, so the pair follows the identity and not the
	// name.
	EXPECT_EQ(1, map.first_in_row(1));
	EXPECT_EQ('0', map.at(1, 0));
}
}  // namespace
