// Reading input lines of any length from a stream of bytes, holding no more
// than the longest line (and one block) in memory.
#ifndef ORVANE_SENDER_LINE_READER_H
#define ORVANE_SENDER_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Where the bytes come from.
class input_byte_source
{
public:
	virtual ~input_byte_source() = default;
	// Reads up to size bytes: the count, 0 at the end, -1 on an error (with
	// errno set).
	virtual int64_t read(char* buffer, size_t size) = 0;
};

enum class line_status
{
	line,   // a line was returned
	end,    // the input has ended
	error,  // reading failed; errno_value() tells why
};

class line_reader
{
public:
	// Bytes asked for in one read; the buffer starts at this size.
	static constexpr size_t block_size = 65536;

	explicit line_reader(input_byte_source& source);

	// The next line without its trailing carriage returns and line feeds. A
	// NUL byte ends the line's text. The last line needs no line feed. The
	// view is valid until the next call.
	line_status next_line(std::string_view& line);

	// True when the next call returns at once without reading.
	bool line_ready();

	int errno_value() const { return errno_value_; }
	// Current size of the buffer: the longest line seen so far plus a block.
	size_t capacity() const { return buffer_.size(); }

private:
	std::string_view finish_line(size_t start, size_t end);

	input_byte_source& source_;
	std::vector<char> buffer_;
	size_t start_ = 0;  // first unread byte
	size_t scan_ = 0;   // [start_, scan_) is known to hold no line feed
	size_t end_ = 0;    // end of the bytes read
	bool eof_ = false;
	int errno_value_ = 0;
};

#endif
