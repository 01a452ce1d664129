// Reading input lines of any length from a stream of bytes.
#include "line_reader.h"

#include <cerrno>
#include <cstring>

line_reader::line_reader(input_byte_source& source) : source_(source), buffer_(block_size)
{
}

std::string_view line_reader::finish_line(size_t start, size_t end)
{
	std::string_view line(buffer_.data() + start, end - start);

	// The cut at the NUL comes before the trimming, so a carriage return just ahead of the NUL
	// goes too: "ab\r\0x" gives "ab".
	if (const void* nul = std::memchr(line.data(), '\0', line.size()); nullptr != nul)
		line = line.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - line.data()));

	while (!line.empty() && ('\r' == line.back() || '\n' == line.back()))
		line.remove_suffix(1);

	return line;
}

bool line_reader::line_ready()
{
	// After the end or an error next_line() reads no more, so it cannot block.
	if (eof_ || 0 != errno_value_)
		return true;

	if (const void* lf = std::memchr(buffer_.data() + scan_, '\n', end_ - scan_); nullptr == lf)
	{
		// Keeps next_line() from searching these bytes again.
		scan_ = end_;
		return false;
	}

	return true;
}

line_status line_reader::next_line(std::string_view& line)
{
	for (;;)
	{
		if (const void* lf = std::memchr(buffer_.data() + scan_, '\n', end_ - scan_); nullptr != lf)
		{
			const size_t line_end = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());

			line = finish_line(start_, line_end);
			start_ = scan_ = line_end + 1;

			return line_status::line;
		}

		scan_ = end_;

		// Tested after the search, so complete lines still buffered come out before the error; an
		// unfinished one is not returned.
		if (0 != errno_value_)
			return line_status::error;

		if (eof_)
		{
			if (start_ == end_)
				return line_status::end;

			line = finish_line(start_, end_);
			start_ = scan_ = end_;

			return line_status::line;
		}

		// Make room: drop the lines already returned, then grow for a line
		// longer than the buffer.
		if (0 != start_)
		{
			std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
			end_ -= start_;
			scan_ -= start_;
			start_ = 0;
		}

		// Leaves at least 32768 bytes free for the read, never 0, which would pass for the end of
		// input. A partial line of 40000 bytes leaves 25536 of 65536, so the buffer doubles to
		// 131072.
		if (buffer_.size() - end_ < block_size / 2)
			buffer_.resize(buffer_.size() * 2);

		int64_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);

		if (0 > got)
			errno_value_ = 0 != errno ? errno : EIO;
		else if (0 == got)
			eof_ = true;
		else
			end_ += static_cast<size_t>(got);
	}
}
