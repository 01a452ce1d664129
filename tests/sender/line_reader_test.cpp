// Reading lines from a stream of bytes: lines across reads, line ends, the
// last line, long lines, read errors and bounded memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "line_reader.h"

namespace
{
// Gives the input in reads of at most step bytes; fails with EIO at the end
// when told to.
class chunked_source : public input_byte_source
{
public:
	// Owns a copy of the data, so tests can pass temporary strings. A step of 0 would make a read
	// return 0 too early and look like the end.
	chunked_source(std::string data, size_t step, bool fail_at_end = false)
		: data_(std::move(data)), step_(step), fail_at_end_(fail_at_end)
	{
	}

	// Follows the contract the reader relies on: a positive count of bytes, 0 at the end, or -1
	// with errno set.
	int64_t read(char* buffer, size_t size) override
	{
		if (pos_ == data_.size())
		{
			if (fail_at_end_)
			{
				errno = EIO;
				return -1;
			}
			return 0;
		}

		// At least one byte is left here, so the count is 0 only for a zero size or step. The 11
		// bytes of "a\nb\npartial" with step 3 come as 3, 3, 3 and 2, given enough room in the
		// buffer.
		size_t count = std::min({size, step_, data_.size() - pos_});

		std::memcpy(buffer, data_.data() + pos_, count);
		pos_ += count;
		return static_cast<int64_t>(count);
	}

private:
	std::string data_;
	size_t step_;
	bool fail_at_end_;
	size_t pos_ = 0;
};

// Stops at the first status that is not a line and hands it back in last, so callers can tell the
// end from an error. Each view is copied, which keeps the result independent of the reader's
// buffer.
std::vector<std::string> read_all(line_reader& reader, line_status& last)
{
	std::vector<std::string> lines;
	std::string_view line;

	while (line_status::line == (last = reader.next_line(line)))
		lines.emplace_back(line);

	return lines;
}

// All carriage returns before a line end are dropped, also on a last line without a newline. A
// zero byte ends the line's text, and the rest up to the newline is skipped. A final newline adds
// no empty line.
TEST(LineReader, SplitsLinesWhateverTheReadSizes)
{
	const struct
	{
		std::string input;
		std::vector<std::string> lines;
	} cases[] = {
		{"", {}},
		{"a\nbb\nccc\n", {"a", "bb", "ccc"}},
		{"a\nlast", {"a", "last"}},
		{"\n\n", {"", ""}},
		{"a\r\nb\r\r\n\r\n", {"a", "b", ""}},
		{"only\r", {"only"}},
		{"a b\t \n", {"a b\t "}},
		{std::string("cut\0here\nnext\n", 14), {"cut", "next"}},
		{std::string("\0\n", 2), {""}},
	};

	for (const auto& c : cases)
	{
		// Step 1 parts every "\r\n" between two reads; the largest step delivers each input whole.
		for (size_t step : {1, 2, 3, 7, 65536})
		{
			chunked_source source(c.input, step);
			line_reader reader(source);
			line_status last;

			EXPECT_EQ(c.lines, read_all(reader, last)) << c.input << " step " << step;
			EXPECT_EQ(line_status::end, last);
		}
	}
}

TEST(LineReader, ReadsLinesLongerThanItsBuffer)
{
	// The differing last byte would show a lost or misplaced tail. At 300001 bytes the line needs
	// several reads with each step below.
	const std::string long_line = std::string(300000, 'x') + "y";

	for (size_t step : {65535, 65536, 100000})
	{
		chunked_source source("first\n" + long_line + "\nlast", step);
		line_reader reader(source);
		line_status last;

		EXPECT_EQ((std::vector<std::string>{"first", long_line, "last"}), read_all(reader, last)) << step;
		EXPECT_EQ(line_status::end, last);
	}
}

TEST(LineReader, MemoryDependsOnTheLongestLineOnly)
{
	std::string input;

	for (int i = 0; i < 200000; i++)
		input += "host key value " + std::to_string(i) + "\n";

	chunked_source source(input, line_reader::block_size);
	line_reader reader(source);
	std::string_view line;
	int count = 0;

	while (line_status::line == reader.next_line(line))
		count++;

	EXPECT_EQ(200000, count);
	// About 4.3 million bytes went through, yet the buffer still has its one block, as no line is
	// longer than 22 bytes.
	EXPECT_EQ(line_reader::block_size, reader.capacity());
}

// Unlike at a normal end, the unfinished "partial" is not given as a line, because its rest may
// have been lost.
TEST(LineReader, ReportsAReadErrorAfterTheCompleteLines)
{
	chunked_source source("a\nb\npartial", 3, true);
	line_reader reader(source);
	line_status last;

	EXPECT_EQ((std::vector<std::string>{"a", "b"}), read_all(reader, last));
	EXPECT_EQ(line_status::error, last);
	EXPECT_EQ(EIO, reader.errno_value());
}

TEST(LineReader, TellsWhenALineIsReadyWithoutReading)
{
	// The step exceeds the input, so the first read buffers all five bytes.
	chunked_source source("a\nb\nc", 65536);
	line_reader reader(source);
	std::string_view line;

	EXPECT_FALSE(reader.line_ready());  // nothing read yet
	ASSERT_EQ(line_status::line, reader.next_line(line));
	EXPECT_EQ("a", line);
	EXPECT_TRUE(reader.line_ready());   // "b\n" is buffered
	ASSERT_EQ(line_status::line, reader.next_line(line));
	EXPECT_FALSE(reader.line_ready());  // "c" may still go on
	// This call has to read again; getting 0 bytes proves that "c" is complete.
	ASSERT_EQ(line_status::line, reader.next_line(line));
	EXPECT_EQ("c", line);
	EXPECT_TRUE(reader.line_ready());   // the end is known
	EXPECT_EQ(line_status::end, reader.next_line(line));
}
}  // namespace
