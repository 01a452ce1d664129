// Private to orvsysinfo: what the file items share: the time budget, open
// files, the encoding parameter and line reading.
#ifndef ORV_FILE_ITEM_UTIL_H
#define ORV_FILE_ITEM_UTIL_H

#include "orvsysinfo.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Checksums read files in blocks of this size.
constexpr size_t ORV_FILE_BLOCK_SIZE = 16384;
// The longest line of the line-based items; a longer one is taken as several.
constexpr size_t ORV_FILE_LINE_MAX = 65536;
// The most characters of an encoding name that are used.
constexpr size_t ORV_FILE_ENCODING_MAX = 31;

// The Timeout budget of one file item, counted on a monotonic clock from the
// handler's start.
class file_item_budget
{
public:
	file_item_budget() : start_(std::chrono::steady_clock::now()) {}

	// True (with the message set) once more than Timeout seconds have passed.
	bool exceeded(orv_metric_result& result) const;

private:
	std::chrono::steady_clock::time_point start_;
};

// A file opened read-only in binary mode; closed when the owner goes.
class file_item_fd
{
public:
	file_item_fd() = default;
	~file_item_fd();
	file_item_fd(const file_item_fd&) = delete;
	file_item_fd& operator=(const file_item_fd&) = delete;

	// FAIL with "Cannot open file: %s" in result, or with "Cannot read from
	// file." for a file whose reads would wait for a writer (a FIFO).
	int open(const char* path, orv_metric_result& result);
	int get() const { return fd_; }

private:
	int fd_ = -1;
};

// The encoding parameter at index: at most 31 characters, upper-cased, so that
// the code-page lookup and the line ends both recognise it in any case.
std::string file_item_encoding(const orv_item_request& request, int index);

// Reads lines of at most ORV_FILE_LINE_MAX bytes; the buffer has one byte
// more for the terminator.
class file_line_reader
{
public:
	file_line_reader(int fd, std::string encoding);

	// The line's length (line end included), 0 at the end of the file, -1 on
	// a read or seek error. The line is NUL-terminated in the buffer.
	int64_t next();
	const char* data() const { return buffer_.data(); }
	// The last line converted to UTF-8.
	std::string utf8(int64_t length) const;

private:
	int fd_;
	std::string encoding_;
	std::vector<char> buffer_;
};

// Sets the message of a failed status: "Cannot obtain file information: %s".
void file_item_status_failed(orv_metric_result& result, int err);

#endif
