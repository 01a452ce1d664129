// Shared pieces of the file items.
#include "file_item_util.h"

#include "orvlog.h"

#include <cerrno>

// Gives the file items a time limit, an owned file descriptor, the encoding parameter and a line
// reader. An item checks the budget between steps; once the elapsed time is above the Timeout
// setting, the message is set and the item must give up.
bool file_item_budget::exceeded(orv_metric_result& result) const
{
	const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;

	if (elapsed.count() <= static_cast<double>(orv_metric_settings().timeout))
		return false;

	orv_result_set_msg(result, "Timeout while processing item.");
	return true;
}

file_item_fd::~file_item_fd()
{
	if (-1 != fd_)
		orv_fd_close(fd_);
}

int file_item_fd::open(const char* path, orv_metric_result& result)
{
	if (-1 == (fd_ = orv_fd_open_read_contents(path)))
	{
		// A FIFO or the like has no contents to read, only a stream that
		// would keep the item waiting for its writer.
		if (ESPIPE == errno)
			orv_result_set_msg(result, "Cannot read from file.");
		else
			orv_result_set_msg(result, orv_format("Cannot open file: %s", orv_errno_text(errno)));
		return FAIL;
	}

	return SUCCEED;
}

std::string file_item_encoding(const orv_item_request& request, int index)
{
	const char* param = orv_item_param(request, index);
	std::string encoding = nullptr != param ? param : "";

	if (ORV_FILE_ENCODING_MAX < encoding.size())
		encoding.resize(ORV_FILE_ENCODING_MAX);

	orv_to_upper(encoding);
	return encoding;
}

file_line_reader::file_line_reader(int fd, std::string encoding)
	: fd_(fd), encoding_(std::move(encoding)), buffer_(ORV_FILE_LINE_MAX + 1)
{
}

int64_t file_line_reader::next()
{
	int64_t length = orv_read_text_line(fd_, buffer_.data(), ORV_FILE_LINE_MAX, encoding_);

	// The buffer has one spare byte for this NUL. A length of 5 puts it at index 5; end of file or
	// an error leaves an empty string.
	buffer_[0 < length ? static_cast<size_t>(length) : 0] = '\0';
	return length;
}

// Takes the positive length that the last next() returned, since a negative one would turn into a
// huge size.
std::string file_line_reader::utf8(int64_t length) const
{
	return convert_to_utf8(buffer_.data(), static_cast<size_t>(length), encoding_);
}

void file_item_status_failed(orv_metric_result& result, int err)
{
	orv_result_set_msg(result, orv_format("Cannot obtain file information: %s", orv_errno_text(err)));
}
