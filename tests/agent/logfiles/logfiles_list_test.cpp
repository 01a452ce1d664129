/*
 * Checks the way a log item's file parameter becomes a list of files. The first tests split a path
 * into a directory and a file name or pattern; the later ones build real files in a temporary
 * directory, set their modification times and let make_logfile_list find, filter, order and hash
 * them. Each test looks at the status, the error text and the resulting entries, because failing
 * calls report through a string argument.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <mbedtls/md5.h>

#include "logfiles_test_util.h"

namespace
{
using namespace logfiles_test;

const char sep = logfile_path_separator;

// Lets a table row be written once with '/' for both platforms. Backslashes that belong to a
// pattern, as in "app\\.log.*", pass through unchanged.
std::string with_sep(const std::string& text)
{
	std::string out = text;

	for (char& ch : out)
	{
		if ('/' == ch)
			ch = sep;
	}

	return out;
}

// The index names the separator, which stays with the left part: "a/b/c" split at 1 gives "a/" and
// "b/c". A split at the last character, as in "dir/" at 3, leaves no file name and fails, as do an
// index past the end and an empty string. Both parts are then empty.
TEST(logfiles_split, split_string)
{
	const struct
	{
		const char* str;
		size_t del;
		int ret;
		const char* part1;
		const char* part2;
	} cases[] = {
			{"dir/file", 3, SUCCEED, "dir/", "file"},
			{"/a", 0, SUCCEED, "/", "a"},
			{"a/b/c", 1, SUCCEED, "a/", "b/c"},
			{"dir/", 3, FAIL, "", ""},
			{"dir", 5, FAIL, "", ""},
			{"", 0, FAIL, "", ""},
	};

	for (const auto& c : cases)
	{
		std::string part1, part2;

		EXPECT_EQ(c.ret, split_string(c.str, c.del, part1, part2)) << c.str;
		EXPECT_EQ(c.part1, part1) << c.str;
		EXPECT_EQ(c.part2, part2) << c.str;
	}
}

TEST(logfiles_split, split_filename)
{
	temp_dir tmp;

	// Only "logs" exists, so a path below it splits there, while "missing/a.*" falls back to the
	// base directory and keeps "missing/" in the pattern.
	std::filesystem::create_directories(std::filesystem::path(tmp.file("logs")));

	// The expected values rely on this ending in a separator: base + "app.log" has to split into
	// base and "app.log".
	const std::string base = tmp.dir();
	// This directory does not exist either, yet its row expects the message about the length.
	const std::string long_dir = base + std::string(300, 'd') + sep;
	const struct
	{
		std::string param;
		int ret;
		std::string directory;
		std::string format;
		// nullptr stands for the message that quotes the separator; the loop builds it, because
		// the character differs between platforms.
		const char* error;
	} cases[] = {
			{base + "app.log", SUCCEED, base, "app.log", ""},
			{base + with_sep("logs/app\\.log.*"), SUCCEED, base + with_sep("logs/"), "app\\.log.*", ""},
			// A separator inside the pattern is passed over: its left part is
			// no directory.
			{base + with_sep("logs/a/b.*"), SUCCEED, base + with_sep("logs/"), with_sep("a/b.*"), ""},
			{base + with_sep("missing/a.*"), SUCCEED, base, with_sep("missing/a.*"), ""},
			{"", FAIL, "", "", "Cannot split empty path."},
			{base + with_sep("logs/"), FAIL, "", "", nullptr},
			{"app.log", FAIL, "", "", "Non-existing disk or directory."},
			{long_dir + "a.*", FAIL, "", "", "Directory path is too long."},
	};

	for (const auto& c : cases)
	{
		// The outputs start non-empty, so the failing rows also prove that the call empties them.
		std::string directory = "x", format = "y", error;

		EXPECT_EQ(c.ret, split_filename(c.param.c_str(), directory, format, error)) << c.param;
		EXPECT_EQ(c.directory, directory) << c.param;
		EXPECT_EQ(c.format, format) << c.param;

		if (nullptr == c.error)
			EXPECT_EQ(std::string("Cannot split path by \"") + sep + "\".", error) << c.param;
		else
			EXPECT_EQ(c.error, error) << c.param;
	}

	std::string directory, format, error;

	EXPECT_EQ(FAIL, split_filename(nullptr, directory, format, error));
	EXPECT_EQ("Cannot split empty path.", error);
}

// Entries go from oldest to newest by seconds, then nanoseconds, and equal times go by name in
// descending order. At 100 s the names app.log.3, app.log.1 and app.log share 0 ns, then come
// x.log with 5 ns and a.log with 7 ns. The repeated app.log with time 50 would have come first had
// it been added.
TEST(logfiles_list, add_logfile_orders_by_time_then_name_descending)
{
	std::vector<logfile> list;
	const struct
	{
		const char* name;
		int64_t mtime;
		int ns;
	} files[] = {
			{"app.log", 100, 0},
			{"app.log.1", 100, 0},
			{"app.log.2", 90, 0},
			{"app.log.3", 100, 0},
			{"b.log", 200, 0},
			// Within one second the finer time decides before the name.
			{"x.log", 100, 5},
			{"a.log", 100, 7},
			{"app.log", 50, 0},  // already listed: not added again
	};

	for (const auto& f : files)
	{
		logfile_status st;

		st.regular = true;
		st.mtime = f.mtime;
		st.mtime_ns = f.ns;
		st.size = 10;
		add_logfile(list, f.name, st);
	}

	std::vector<std::string> names;

	for (const logfile& f : list)
		names.push_back(f.filename);

	EXPECT_EQ((std::vector<std::string>{"app.log.2", "app.log.3", "app.log.1", "app.log", "x.log", "a.log", "b.log"}),
			names);
	// -1 says that no digest has been taken yet; adding an entry does not open the file.
	EXPECT_EQ(-1, list[0].md5size);
	EXPECT_EQ(0, list[0].seq);
	EXPECT_EQ(0u, list[0].processed_size);
	EXPECT_EQ(90, list[0].mtime);
	EXPECT_EQ(10u, list[0].size);
}

TEST(logfiles_list, log_item_lists_its_file_with_digest_and_identity)
{
	temp_dir tmp;
	const std::string path = tmp.file("app.log");
	// Has to be longer than 512 bytes, since the expected digest below hashes that many from it.
	const std::string content = numbered("line ", 1, 100);

	write_file(path, content);
	set_mtime(path, 1600000000);

	std::vector<logfile> list;
	std::string error;
	// Starts at a value that is no identity mode, so the later check shows that the call has set
	// it.
	int mode = -1;

	ASSERT_EQ(logfile_list_result::ok, make_logfile_list(false, path.c_str(), 0, {}, mode, list, error)) << error;
	ASSERT_EQ(1u, list.size());

	unsigned char digest[16];

	// Only the first 512 bytes of a longer file go into its digest, while the entry's size is that
	// of the whole file.
	mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(content.data()), 512, digest);

	EXPECT_EQ(path, list[0].filename);
	EXPECT_EQ(1600000000, list[0].mtime);
	EXPECT_EQ(content.size(), list[0].size);
	EXPECT_EQ(512, list[0].md5size);
	EXPECT_EQ(0, std::memcmp(digest, list[0].md5buf, 16));
	EXPECT_NE(-1, mode);

	// A short file's digest covers all of it.
	const std::string small = tmp.file("small.log");
	std::vector<logfile> small_list;

	write_file(small, "abc\n");
	ASSERT_EQ(logfile_list_result::ok, make_logfile_list(false, small.c_str(), 0, {}, mode, small_list, error));
	mbedtls_md5_ret(reinterpret_cast<const unsigned char*>("abc\n"), 4, digest);
	EXPECT_EQ(4, small_list[0].md5size);
	EXPECT_EQ(0, std::memcmp(digest, small_list[0].md5buf, 16));
	// Two files, two identities.
	EXPECT_TRUE(small_list[0].dev != list[0].dev || small_list[0].ino_lo != list[0].ino_lo ||
			LOGFILE_ID_NONE == mode);
}

// A file that cannot be examined gives no_file, but a path that exists and is no regular file
// gives fail. Callers can tell the two apart without reading the text.
TEST(logfiles_list, log_item_errors)
{
	temp_dir tmp;
	std::vector<logfile> list;
	std::string error;
	int mode = 0;
	const std::string missing = tmp.file("missing.log");

	EXPECT_EQ(logfile_list_result::no_file, make_logfile_list(false, missing.c_str(), 0, {}, mode, list, error));
	EXPECT_EQ(0u, error.find("Cannot obtain information for file \"" + missing + "\": ")) << error;
	// The system's own reason follows the prefix. Its wording varies, so only its presence is
	// checked.
	EXPECT_LT(("Cannot obtain information for file \"" + missing + "\": ").size(), error.size());

	const std::string dir = tmp.dir();

	EXPECT_EQ(logfile_list_result::fail, make_logfile_list(false, dir.c_str(), 0, {}, mode, list, error));
	EXPECT_EQ("\"" + dir + "\" is not a regular file.", error);
	EXPECT_TRUE(list.empty());
}

// The time bound is inclusive: with 900, app.log.1 at 900 is listed and app.log.2 at 800 is not.
// other.txt fails the pattern, which is matched against the name without the directory.
TEST(logfiles_list, logrt_lists_matching_recent_regular_files)
{
	temp_dir tmp;

	write_file(tmp.file("app.log"), "a\n");
	write_file(tmp.file("app.log.1"), "b\n");
	write_file(tmp.file("app.log.2"), "c\n");
	write_file(tmp.file("other.txt"), "d\n");
	// The name matches the pattern and the directory has just been made, so neither name nor time
	// excludes it; only the test for regular files does.
	std::filesystem::create_directories(std::filesystem::path(tmp.file("app.log.d")));
	set_mtime(tmp.file("app.log"), 1000);
	set_mtime(tmp.file("app.log.1"), 900);
	set_mtime(tmp.file("app.log.2"), 800);

	std::vector<logfile> list;
	std::string error;
	int mode = 0;
	const std::string param = tmp.dir() + "^app\\.log";

	ASSERT_EQ(logfile_list_result::ok, make_logfile_list(true, param.c_str(), 900, {}, mode, list, error)) << error;
	ASSERT_EQ(2u, list.size());
	EXPECT_EQ(tmp.file("app.log.1"), list[0].filename);
	EXPECT_EQ(tmp.file("app.log"), list[1].filename);
	EXPECT_EQ(2, list[1].md5size);

	list.clear();

	// The bound of 2000 is later than the times of all three matching files. The result is no_file
	// together with a warning on stderr; the directory, although newer, does not count.
	const std::vector<std::string> lines = stderr_lines([&] {
		EXPECT_EQ(logfile_list_result::no_file, make_logfile_list(true, param.c_str(), 2000, {}, mode, list, error));
	});

	EXPECT_EQ((std::vector<std::string>{"Warning: there are no recently modified files matching \"^app\\.log\" in \"" +
			tmp.dir() + "\""}),
			lines);
}

TEST(logfiles_list, logrt_errors)
{
	temp_dir tmp;
	std::vector<logfile> list;
	std::string error;
	int mode = 0;
	// The unclosed parenthesis makes the pattern invalid, while the directory in front of it
	// exists.
	const std::string bad = tmp.dir() + "app(";

	EXPECT_EQ(logfile_list_result::fail, make_logfile_list(true, bad.c_str(), 0, {}, mode, list, error));
	EXPECT_EQ(0u, error.find("Cannot compile a regular expression describing filename pattern: ")) << error;
	EXPECT_LT(std::strlen("Cannot compile a regular expression describing filename pattern: "), error.size());

	EXPECT_EQ(logfile_list_result::fail, make_logfile_list(true, "app.log", 0, {}, mode, list, error));
	EXPECT_EQ("Non-existing disk or directory.", error);
}

// The limit of 512 is checked before the file is read: 513 bytes asked of a 10-byte file give the
// length message, not the one about a short read. 20 bytes are within the limit, so there the read
// itself falls short. A length of 0 is allowed.
TEST(logfiles_list, digest_messages)
{
	temp_dir tmp;
	const std::string path = tmp.file("short.log");
	logfile_reader reader;
	std::string error;
	unsigned char digest[16];

	write_file(path, "0123456789");
	ASSERT_EQ(SUCCEED, reader.open(path.c_str(), error));

	EXPECT_EQ(FAIL, logfile_md5(reader, 513, path.c_str(), digest, error));
	EXPECT_EQ("Length 513 exceeds maximum MD5 fragment length of 512.", error);

	EXPECT_EQ(FAIL, logfile_md5(reader, 20, path.c_str(), digest, error));
	EXPECT_EQ("Cannot read 20 bytes from file \"" + path + "\". Read 10 bytes only.", error);

	EXPECT_EQ(SUCCEED, logfile_md5(reader, 0, path.c_str(), digest, error));
	EXPECT_EQ(SUCCEED, reader.close(error));
}
}  // namespace
