// The vfs.file.* items through the dispatcher, on small files written by the
// tests: values, encodings, line ranges, checksums and every message.
#include "sysinfo_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// A fresh directory of fixture files, removed at the end of the test.
using fixture_dir = scratch_dir;

// A key whose first parameter is a quoted path and whose remaining parameters
// follow as written.
std::string key(const char* name, const std::string& path, const std::string& rest = "")
{
	// The quotes keep a comma or bracket in the path from ending the parameter. With path /t/f and
	// rest "modify" the result is name["/t/f",modify]. An empty rest adds no comma, so it means
	// one parameter; a rest of "," gives two further empty ones.
	return std::string(name) + "[\"" + path + "\"" + (rest.empty() ? "" : "," + rest) + "]";
}

struct file_case
{
	// The complete item key, which also labels the case in a failure report.
	std::string key;
	uint32_t kind;      // RESULT_UINT64, RESULT_STR, RESULT_TEXT, or RESULT_MSG for a failure
	std::string value;  // the value in decimal or as text, or the message
};

// Runs each case with a fresh result, so no value carries over. The fatal checks return from this
// helper alone: later cases in the list are skipped, while the calling test goes on.
void expect_cases(const std::vector<file_case>& cases)
{
	for (const file_case& c : cases)
	{
		SCOPED_TRACE(c.key);
		orv_metric_result result;
		const int rc = orv_dispatch_item(c.key.c_str(), 0, result);

		// A failure case is settled by the return code and the message, and there is no value to
		// compare.
		if (RESULT_MSG == c.kind)
		{
			EXPECT_EQ(NOTSUPPORTED, rc);
			EXPECT_EQ(c.value, result.message);
			continue;
		}

		// Fatal, because the value slots mean nothing after a failed dispatch. The message is
		// printed to show why it failed.
		ASSERT_EQ(SUCCEED, rc) << result.message;
		// Equality, not a bit test: the item must fill exactly the one slot named by the case and
		// leave no other marked.
		ASSERT_EQ(c.kind, result.present);

		if (RESULT_UINT64 == c.kind)
			EXPECT_EQ(c.value, std::to_string(result.uint_value));
		else if (RESULT_STR == c.kind)
			EXPECT_EQ(c.value, result.str_value);
		else
			EXPECT_EQ(c.value, result.text_value);
	}
}

// Turns the number into decimal text, so that integer cases share one table with string and text
// cases.
file_case ok_uint(std::string k, uint64_t v)
{
	return {std::move(k), RESULT_UINT64, std::to_string(v)};
}
file_case ok_str(std::string k, std::string v)
{
	return {std::move(k), RESULT_STR, std::move(v)};
}
file_case ok_text(std::string k, std::string v)
{
	return {std::move(k), RESULT_TEXT, std::move(v)};
}
file_case fails(std::string k, std::string message)
{
	return {std::move(k), RESULT_MSG, std::move(message)};
}

// Two texts for the same missing file, depending on which step fails first. Size, time and
// contents ask for the file's status, while the checksums and the two regular expression items go
// straight to opening it.
constexpr const char* missing_status = "Cannot obtain file information: [2] No such file or directory";
constexpr const char* missing_open = "Cannot open file: [2] No such file or directory";
constexpr const char* fox = "The quick brown fox jumps over the lazy dog";

// Bytes i % 251: more than two 16,384-byte blocks.
std::string block_pattern()
{
	// 40,000 bytes are two full blocks and 7,232 bytes more. As 16,384 is not a multiple of 251,
	// the blocks begin at different points of the pattern (0, 69 and 138), so reading a block
	// twice, skipping one or swapping two changes the bytes hashed.
	std::string bytes(40000, '\0');
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<char>(i % 251);
	return bytes;
}

// Runs each item on an empty file, a short one and a missing one where that matters. A missing
// file is an answer of 0 for vfs.file.exists but a failure for the others.
TEST_F(builtin_table, file_size_exists_and_checksums)
{
	fixture_dir d;
	const std::string five = d.write("five", "hello"), empty = d.write("empty", ""), text = d.write("fox", fox),
			digits = d.write("digits", "123456789"), blocks = d.write("blocks", block_pattern()),
			missing = d.file("missing");

	// With no data and no length octets the checksum register stays 0, and its final complement is
	// 4294967295. The 40,000-byte file checks that size and checksums carry on past the first
	// block.
	expect_cases({
			ok_uint(key("vfs.file.size", five), 5),
			ok_uint(key("vfs.file.size", empty), 0),
			ok_uint(key("vfs.file.size", blocks), 40000),
			fails(key("vfs.file.size", missing), missing_status),
			ok_uint(key("vfs.file.exists", five), 1),
			ok_uint(key("vfs.file.exists", empty), 1),
			ok_uint(key("vfs.file.exists", missing), 0),
			// POSIX cksum: no length octets for an empty file.
			ok_uint(key("vfs.file.cksum", empty), 4294967295u),
			ok_uint(key("vfs.file.cksum", digits), 930766865u),
			ok_uint(key("vfs.file.cksum", text), 2074844392u),
			ok_uint(key("vfs.file.cksum", blocks), 3036693995u),
			fails(key("vfs.file.cksum", missing), missing_open),
			ok_str(key("vfs.file.md5sum", empty), "d41d8cd98f00b204e9800998ecf8427e"),
			ok_str(key("vfs.file.md5sum", text), "9e107d9d372bb6826bd81d3542a419d6"),
			ok_str(key("vfs.file.md5sum", blocks), "f8538691d5889b475519b3120a8a1281"),
			fails(key("vfs.file.md5sum", missing), missing_open),
	});
}

TEST_F(builtin_table, file_parameter_errors)
{
	fixture_dir d;
	const std::string five = d.write("five", "hello");

	// Collected in a vector because several items share the same parameter rules, and each loop
	// adds the same checks for its group.
	std::vector<file_case> cases;

	for (const char* item : {"vfs.file.size", "vfs.file.exists", "vfs.file.md5sum", "vfs.file.cksum"})
	{
		// Empty brackets give one empty parameter and a bare name gives none; both must be refused
		// in the same way.
		cases.push_back(fails(std::string(item) + "[]", "Invalid first parameter."));
		cases.push_back(fails(std::string(item), "Invalid first parameter."));
		cases.push_back(fails(key(item, five, "x"), "Too many parameters."));
	}

	// These two take an optional second parameter, so it takes three to be too many. In "[,]" both
	// are empty, and the first is the one reported.
	for (const char* item : {"vfs.file.time", "vfs.file.contents"})
	{
		cases.push_back(fails(std::string(item) + "[,]", "Invalid first parameter."));
		cases.push_back(fails(key(item, five, "a,b"), "Too many parameters."));
	}

	for (const char* item : {"vfs.file.regexp", "vfs.file.regmatch"})
	{
		cases.push_back(fails(std::string(item) + "[,x]", "Invalid first parameter."));
		cases.push_back(fails(key(item, five), "Invalid second parameter."));
		cases.push_back(fails(key(item, five, ","), "Invalid second parameter."));
		cases.push_back(fails(key(item, five, "x,,a"), "Invalid fourth parameter."));
		cases.push_back(fails(key(item, five, "x,,-1"), "Invalid fourth parameter."));
		// One more than the largest unsigned 32-bit number: it must be refused, not wrapped round
		// to 0.
		cases.push_back(fails(key(item, five, "x,,4294967296"), "Invalid fourth parameter."));
		// A sign is refused even where the number after it would be valid.
		cases.push_back(fails(key(item, five, "x,,1,+2"), "Invalid fifth parameter."));
		cases.push_back(fails(key(item, five, "x,,1,2x"), "Invalid fifth parameter."));
	}

	// The two items word this error differently, and both texts are fixed here.
	cases.push_back(fails(key("vfs.file.regexp", five, "x,,5,3"), "Start line parameter must not exceed end line."));
	cases.push_back(fails(key("vfs.file.regmatch", five, "x,,5,3"), "Start line must not exceed end line."));
	// vfs.file.regexp takes a sixth parameter, the output template, so only the seventh is too
	// many. vfs.file.regmatch has no template and already refuses a sixth.
	cases.push_back(fails(key("vfs.file.regexp", five, "x,,1,2,o,extra"), "Too many parameters."));
	cases.push_back(fails(key("vfs.file.regmatch", five, "x,,1,2,o"), "Too many parameters."));
	// The largest line number is accepted; no line reaches it.
	cases.push_back(ok_uint(key("vfs.file.regmatch", five, "hel,,4294967295,4294967295"), 0));

	expect_cases(cases);
}

TEST_F(builtin_table, file_time_modes)
{
	fixture_dir d;
	const std::string file = d.write("dated", "x");
	// The 1000 hours separate the modification time from the access time by far more than the hour
	// of tolerance used below, so an item that mixed up the two would be noticed.
	const auto long_ago = std::filesystem::last_write_time(file) - std::chrono::hours(1000);

	std::filesystem::last_write_time(file, long_ago);

	// Read back from the file, not taken from long_ago, because a file system may store times more
	// coarsely than the clock gives them. The file clock can have its own epoch, hence the
	// conversion to system time before rounding down to whole seconds.
	const auto modified = std::chrono::floor<std::chrono::seconds>(
			std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file)));
	const uint64_t expected = static_cast<uint64_t>(modified.time_since_epoch().count());

	// The modes are case-sensitive. In the last case both the file and the mode are bad, and the
	// message about the file wins.
	expect_cases({
			ok_uint(key("vfs.file.time", file), expected),
			ok_uint(key("vfs.file.time", file, ""), expected),
			ok_uint(key("vfs.file.time", file, "modify"), expected),
			// The mode is examined only when the file's status is known.
			fails(key("vfs.file.time", file, "create"), "Invalid second parameter."),
			fails(key("vfs.file.time", file, "MODIFY"), "Invalid second parameter."),
			fails(key("vfs.file.time", d.file("missing"), "create"), missing_status),
	});

	// The access time was not moved back: it is about now. The change time
	// (creation time on Windows, which Wine derives from the other times)
	// only has to be there.
	const auto now = static_cast<int64_t>(
			std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count());
	// One result serves both dispatches below, as a dispatch drops the values left by the one
	// before.
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item(key("vfs.file.time", file, "access").c_str(), 0, result)) << result.message;
	// The difference is taken between signed numbers, since the access time may lie on either side
	// of now; unsigned subtraction would wrap to a huge value.
	EXPECT_GT(3600, std::llabs(now - static_cast<int64_t>(result.uint_value)));

	ASSERT_EQ(SUCCEED, orv_dispatch_item(key("vfs.file.time", file, "change").c_str(), 0, result)) << result.message;
	EXPECT_EQ(RESULT_UINT64, result.present);
	EXPECT_LT(0u, result.uint_value);
}

// "Ċ" (U+010A) is 0A 01 in UTF-16LE: a single LF byte that must not end a line.
const std::string utf16_text = std::string("\xff\xfe", 2) + std::string("\x0a\x01", 2) + std::string("a\0\r\0\n\0", 6) +
		std::string("l\0i\0n\0e\0" "2\0 \0x\0\n\0", 16);
// The expected text after conversion: the byte order mark is gone, U+010A has become C4 8A, the
// inner CR LF stays and the last LF is trimmed. The literal is split because the letter a is a
// hexadecimal digit and would otherwise join the escape before it.
const char* const utf16_as_utf8 = "\xc4\x8a" "a\r\nline2 x";

TEST_F(builtin_table, file_contents)
{
	fixture_dir d;
	// Only the run of CR and LF at the very end is removed. The mixed line ends between the words
	// must come back unchanged.
	const std::string lines = d.write("lines", "alpha\nbeta\r\ngamma\rdelta\n\r\n");
	// Nothing but line ends: trimming may consume the whole file, and the answer is then empty
	// text, not a failure.
	const std::string ends = d.write("ends", "\r\n\n\r");
	// 65,536 bytes with the line feed, the largest size accepted here; the next file has one byte
	// more and is refused.
	const std::string full = d.write("full", std::string(65535, 'a') + "\n");
	const std::string over = d.write("over", std::string(65536, 'a') + "\n");
	const std::string utf16 = d.write("utf16", utf16_text);
	// "Привет" in code page 1251.
	const std::string cp1251 = d.write("cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2\n");

	// Without an encoding the code page 1251 bytes pass through unconverted, although they are not
	// valid UTF-8. Only the final line feed is taken off.
	expect_cases({
			ok_text(key("vfs.file.contents", d.write("five", "hello")), "hello"),
			ok_text(key("vfs.file.contents", lines), "alpha\nbeta\r\ngamma\rdelta"),
			ok_text(key("vfs.file.contents", ends), ""),
			ok_text(key("vfs.file.contents", d.write("empty", "")), ""),
			ok_text(key("vfs.file.contents", full), std::string(65535, 'a')),
			fails(key("vfs.file.contents", over), "File is too large for this check."),
			fails(key("vfs.file.contents", d.file("missing")), missing_status),
			// Encoding names in any case convert.
			ok_text(key("vfs.file.contents", utf16, "UTF-16"), utf16_as_utf8),
			ok_text(key("vfs.file.contents", utf16, "utf-16"), utf16_as_utf8),
			ok_text(key("vfs.file.contents", cp1251, "windows-1251"), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"),
			// No encoding: the bytes as they are.
			ok_text(key("vfs.file.contents", cp1251), "\xcf\xf0\xe8\xe2\xe5\xf2"),
	});
}

TEST_F(builtin_table, file_regexp_and_regmatch)
{
	fixture_dir d;
	// The second line ends in CR LF. The pattern cpu$ matches it and the answer has no CR, so both
	// bytes of the line end are removed before matching.
	const std::string log = d.write("log", "error 1 disk\nwarn 2 cpu\r\nerror 3 net\nok\n");
	// A line over 65,536 bytes counts as two lines: "c" is line 3.
	const std::string long_line = d.write("long", std::string(70000, 'a') + "b\nc\n");
	// Holds U+010A, whose low byte equals a line feed, so the number of lines depends on whether
	// the encoding is taken into account.
	const std::string utf16 = d.write("utf16", utf16_text);

	expect_cases({
			ok_str(key("vfs.file.regexp", log, "error"), "error 1 disk"),
			ok_str(key("vfs.file.regexp", log, "error,,2"), "error 3 net"),
			ok_str(key("vfs.file.regexp", log, "error,,2,2"), ""),
			ok_str(key("vfs.file.regexp", log, "cpu$"), "warn 2 cpu"),
			ok_str(key("vfs.file.regexp", log, "\"^error ([0-9]+) (.*)$\",,,,\\2-\\1"), "disk-1"),
			ok_str(key("vfs.file.regexp", log, "\"^error ([0-9]+) (.*)$\",,2,,\\2-\\1"), "net-3"),
			ok_str(key("vfs.file.regexp", log, "ERROR"), ""),
			ok_str(key("vfs.file.regexp", log, "^ok$"), "ok"),
			ok_str(key("vfs.file.regexp", log, "nothing"), ""),
			fails(key("vfs.file.regexp", d.file("missing"), "x"), missing_open),
			ok_uint(key("vfs.file.regmatch", log, "cpu"), 1),
			ok_uint(key("vfs.file.regmatch", log, "cpu,,3"), 0),
			ok_uint(key("vfs.file.regmatch", log, "net,,1,2"), 0),
			ok_uint(key("vfs.file.regmatch", log, "net,,3,3"), 1),
			ok_uint(key("vfs.file.regmatch", log, "Error"), 0),
			fails(key("vfs.file.regmatch", d.file("missing"), "x"), missing_open),
			ok_uint(key("vfs.file.regmatch", long_line, "^c$,,3,3"), 1),
			ok_uint(key("vfs.file.regmatch", long_line, "^c$,,2,2"), 0),
			ok_uint(key("vfs.file.regmatch", long_line, "\"^a{4464}b$\",,2,2"), 1),
			ok_str(key("vfs.file.regexp", utf16, "^line,UTF-16"), "line2 x"),
			ok_str(key("vfs.file.regexp", utf16, "^line,utf-16"), "line2 x"),
			ok_str(key("vfs.file.regexp", utf16, "a$,utf-16,1,1"), "\xc4\x8a" "a"),
			// Two-byte line ends: the file has two lines, whatever single 0A
			// bytes it holds.
			ok_uint(key("vfs.file.regmatch", utf16, "^,UTF-16LE,2"), 1),
			ok_uint(key("vfs.file.regmatch", utf16, "^,UTF-16LE,3"), 0),
			ok_uint(key("vfs.file.regmatch", utf16, "^,utf-16le,3"), 0),
			ok_uint(key("vfs.file.regmatch", utf16, "^,,3"), 1),
	});
}

// A directory is not a file to read: it fails when opened (Windows) or at the
// first read (native build).
TEST_F(builtin_table, file_items_on_a_directory)
{
	fixture_dir d;
#ifdef _WIN32
	const std::string message = "Cannot open file: [13] Permission denied";
#else
	const std::string message = "Cannot read from file.";
#endif

	expect_cases({
			ok_uint(key("vfs.file.exists", d.dir()), 0),
			fails(key("vfs.file.md5sum", d.dir()), message),
			fails(key("vfs.file.cksum", d.dir()), message),
			fails(key("vfs.file.contents", d.dir()), message),
			fails(key("vfs.file.regexp", d.dir(), "x"), message),
			fails(key("vfs.file.regmatch", d.dir(), "x"), message),
	});
}

#ifndef _WIN32
// A FIFO has no contents, only a stream that waits for its writer: the items
// answer at once, whether a writer holds it open or none does, instead of
// waiting in the open or the first read for ever.
TEST_F(builtin_table, file_items_on_a_fifo_answer_at_once)
{
	fixture_dir d;
	const std::string fifo = d.file("fifo");
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));

	struct stat st;
	ASSERT_EQ(0, stat(fifo.c_str(), &st));

	const std::string unreadable = "Cannot read from file.";
	const std::vector<file_case> cases = {
			fails(key("vfs.file.contents", fifo), unreadable),
			fails(key("vfs.file.regexp", fifo, "x"), unreadable),
			fails(key("vfs.file.regmatch", fifo, "x"), unreadable),
			fails(key("vfs.file.md5sum", fifo), unreadable),
			fails(key("vfs.file.cksum", fifo), unreadable),
			ok_uint(key("vfs.file.size", fifo), 0),
			ok_uint(key("vfs.file.exists", fifo), 0),
			ok_uint(key("vfs.file.time", fifo), static_cast<uint64_t>(st.st_mtime)),
	};
	// Within Timeout and a second, the bound of any answer.
	const auto deadline = std::chrono::seconds(orv_metric_settings().timeout + 1);

	for (const bool writer_present : {false, true})
	{
		// A writer that never writes; for the read end, this test's own
		// descriptor keeps an open of the FIFO from waiting.
		int writer = writer_present ? open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
		ASSERT_EQ(writer_present, -1 != writer);

		for (const file_case& c : cases)
		{
			SCOPED_TRACE(c.key + (writer_present ? " with a silent writer" : " without a writer"));
			auto answer = std::async(std::launch::async, [&c]() { expect_cases({c}); });

			if (std::future_status::ready == answer.wait_for(deadline))
				continue;

			ADD_FAILURE() << "not answered within " << deadline.count() << " s";

			// Free the item: a writer that comes and goes ends its open, or
			// the end of this test's writer ends its read.
			if (writer_present)
			{
				close(writer);
				writer = -1;
			}
			else
				close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
			answer.wait();
			break;
		}

		if (-1 != writer)
			close(writer);
	}
}
#endif

TEST_F(builtin_table, file_items_stop_when_the_time_is_up)
{
	fixture_dir d;
	const std::string five = d.write("five", "hello");
	// Changes the shared settings through the returned reference. With no time allowed, even a
	// five-byte file must run into the limit, which shows that the time is checked for small files
	// too.
	orv_metric_settings().timeout = 0;

	std::vector<file_case> cases;
	// These are the items that read file data. Each file and parameter here is valid, so the
	// timeout is the only possible reason to fail.
	for (const std::string& k : {key("vfs.file.cksum", five), key("vfs.file.md5sum", five),
				 key("vfs.file.contents", five), key("vfs.file.regexp", five, "h"),
				 key("vfs.file.regmatch", five, "h")})
	{
		cases.push_back(fails(k, "Timeout while processing item."));
	}

	expect_cases(cases);
}
}  // namespace

namespace
{
// Splitting a line five ways: the engine's time on it grows as the fifth power
// of the line's length, seconds at 60 bytes and hours at 200.
constexpr const char* five_way = "(.*)(.*)(.*)(.*)(.*)\\5\\4\\3\\2\\1x";

TEST_F(builtin_table, file_items_answer_in_time_whatever_the_pattern)
{
	fixture_dir d;
	const std::string short_line = d.write("short", std::string(60, 'a') + "\n");
	const std::string long_line = d.write("long", "first\n" + std::string(200, 'a') + "\n");
	const std::string words = d.write("words", "say hello hello\n");
	const int saved = orv_metric_settings().timeout;

	orv_metric_settings().timeout = 1;

	const std::vector<file_case> cases = {
		fails(key("vfs.file.regmatch", short_line, five_way), "Timeout while processing item."),
		fails(key("vfs.file.regmatch", long_line, five_way), "Timeout while processing item."),
		fails(key("vfs.file.regexp", long_line, std::string(five_way) + ",,,,\\1"), "Timeout while processing item."),
		// back-references that take no time answer as they always did
		ok_uint(key("vfs.file.regmatch", words, "\"([a-z]+) \\1\""), 1),
		ok_str(key("vfs.file.regexp", words, "\"([a-z]+) \\1\",,,,<\\1>"), "<hello>"),
		ok_uint(key("vfs.file.regmatch", long_line, "\"^(a+)\\1$\""), 1),
	};

	for (const file_case& c : cases)
	{
		const auto start = std::chrono::steady_clock::now();

		expect_cases({c});

		const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

		// Timeout and at most one second more
		EXPECT_GE(2.0, took.count()) << c.key;
	}

	orv_metric_settings().timeout = saved;
}
}  // namespace
