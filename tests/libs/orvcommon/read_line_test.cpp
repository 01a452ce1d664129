/*
 * Checks reading a text line from a file descriptor in several encodings, using real files. A case
 * writes its bytes to a temporary file, opens it and calls orv_read_text_line until it returns 0,
 * comparing length, content and file position after each call. The descriptor's position is the
 * only state carried from one call to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvcommon.h"

namespace
{
using namespace std::string_literals;

// A file with given bytes in the temporary directory, removed afterwards.
class temp_file
{
public:
	explicit temp_file(const std::string& bytes)
	{
		const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();

		// A non-ASCII name checks that the path is taken as UTF-8.
		std::string name = std::string("orv_line_\xc3\xbc_") + info->name() + "_" +
				std::to_string(std::random_device()());

		// Names of parameterized tests contain a slash, which would be taken as a directory
		// separator.
		std::replace(name.begin(), name.end(), '/', '_');

		path_ = std::filesystem::temp_directory_path() / std::u8string(name.begin(), name.end());

		// Binary mode keeps Windows from turning "\n" into CR LF, which would shift the expected
		// lengths. The stream is local, so the file is flushed and closed before the constructor
		// returns.
		std::ofstream out(path_, std::ios::binary);

		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
	}

	~temp_file()
	{
		std::error_code ec;

		// The overload with an error code does not throw on a failed removal; an exception leaving
		// a destructor would end the program.
		std::filesystem::remove(path_, ec);
	}

	std::string utf8_path() const
	{
		auto u8 = path_.u8string();

		return std::string(u8.begin(), u8.end());
	}

private:
	std::filesystem::path path_;
};

struct line_case
{
	const char* name;
	std::string bytes;
	const char* encoding;
	// Also limits the length of one result: "abcdef\n" with 4 comes back as 4 and then 3 bytes.
	size_t buffer_size;
	std::vector<int64_t> lengths;  // successive results, ending with 0
};

class read_text_line_test : public testing::TestWithParam<line_case>
{
};

TEST_P(read_text_line_test, reads_line_by_line)
{
	const line_case& c = GetParam();
	temp_file file(c.bytes);
	int fd = orv_fd_open_read(file.utf8_path().c_str());

	ASSERT_NE(-1, fd) << file.utf8_path();

	std::vector<char> buf(c.buffer_size);
	int64_t position = 0;

	for (int64_t expected : c.lengths)
	{
		int64_t length = orv_read_text_line(fd, buf.data(), buf.size(), c.encoding);

		ASSERT_EQ(expected, length) << "at position " << position;

		if (0 < length)
		{
			EXPECT_EQ(c.bytes.substr(static_cast<size_t>(position), static_cast<size_t>(length)),
					std::string(buf.data(), static_cast<size_t>(length)));
		}

		position += length;
		// A reader that fetches a full buffer has to seek back to the end of the line, or the next
		// call would skip text.
		EXPECT_EQ(position, orv_fd_seek(fd, 0, SEEK_CUR)) << "the position must be just after the line";
	}

	EXPECT_EQ(0, orv_fd_close(fd));
}

// In utf16_unaligned_bytes the middle two bytes look like a UTF-16 LF, but the units are 0A0A and
// 0000, so no line ends there. In utf16_odd_tail the single last byte is not returned: the result
// is 0 and the position stays at 2.
INSTANTIATE_TEST_SUITE_P(table, read_text_line_test,
		testing::Values(line_case{"utf16_crlf_stops_before_next_char", "a\0\r\0\n\0b\0"s, "UTF-16", 64, {6, 2, 0}},
				line_case{"single_byte_line_ends", "ab\r\ncd\ref\ngh", "", 64, {4, 3, 3, 2, 0}},
				line_case{"empty_lines", "\n\r\n\r", "UTF-8", 64, {1, 2, 1, 0}},
				line_case{"buffer_shorter_than_line", "abcdef\n", "", 4, {4, 3, 0}},
				// The LF after a CR counts only when it was read with it.
				line_case{"crlf_split_by_buffer", "ab\r\nc", "", 3, {3, 1, 1, 0}},
				line_case{"utf16be", "\0a\0\r\0\n\0b"s, "UTF-16BE", 64, {6, 2, 0}},
				line_case{"utf16_lone_cr", "a\0\r\0b\0"s, "utf-16", 64, {4, 2, 0}},
				// Only whole units at unit boundaries are line ends.
				line_case{"utf16_unaligned_bytes", "\n\n\0\0"s, "UTF-16", 64, {4, 0}},
				line_case{"utf16_odd_tail", "a\0b"s, "UTF-16", 64, {2, 0}},
				line_case{"utf32", "a\0\0\0\n\0\0\0b\0\0\0"s, "UTF-32", 64, {8, 4, 0}},
				line_case{"utf32be_crlf", "\0\0\0a\0\0\0\r\0\0\0\n"s, "UTF-32BE", 64, {12, 0}},
				line_case{"empty_file", "", "", 64, {0}}),
		[](const testing::TestParamInfo<line_case>& info) { return std::string(info.param.name); });

TEST(fd, open_missing_file_fails)
{
	EXPECT_EQ(-1, orv_fd_open_read((std::filesystem::temp_directory_path() / "orv_no_such_file_here").string().c_str()));
}
}  // namespace
