// Bounded and growing printf-style formatting, and bounded copies.
#include "orvcommon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Returns the number of characters stored, without the terminator, so the result stays below a
// non-zero size and can be used to advance in the buffer.
size_t orv_vformat_bounded(char* buf, size_t size, const char* fmt, va_list args)
{
	if (0 == size)
		return 0;

	int written = std::vsnprintf(buf, size, fmt, args);

	if (0 > written)
	{
		buf[0] = '\0';
		return 0;
	}

	// vsnprintf reports the untruncated length: 10 characters into a buffer of 8 return 10, while
	// 7 were stored.
	if (static_cast<size_t>(written) >= size)
		return size - 1;

	return static_cast<size_t>(written);
}

size_t orv_format_bounded(char* buf, size_t size, const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	size_t written = orv_vformat_bounded(buf, size, fmt, args);
	va_end(args);

	return written;
}

namespace
{
// Appends the formatted text to out: the length is measured first, then the
// text is written straight into the grown string.
void append_vformat(std::string& out, const char* fmt, va_list args)
{
	va_list measure;

	// The measuring pass uses up its argument list, so it works on a copy and leaves args for the
	// writing pass.
	va_copy(measure, args);
	int length = std::vsnprintf(nullptr, 0, fmt, measure);
	va_end(measure);

	if (0 >= length)
		return;

	size_t offset = out.size();

	out.resize(offset + static_cast<size_t>(length));
	// The size includes the terminator, which lands on the string's own terminating null.
	std::vsnprintf(out.data() + offset, static_cast<size_t>(length) + 1, fmt, args);
}
}  // namespace

std::string orv_vformat(const char* fmt, va_list args)
{
	std::string out;

	append_vformat(out, fmt, args);

	return out;
}

std::string orv_format(const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	std::string out = orv_vformat(fmt, args);
	va_end(args);

	return out;
}

void orv_format_append(std::string& out, const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	append_vformat(out, fmt, args);
	va_end(args);
}

size_t orv_copy_bounded(char* dst, size_t size, std::string_view src)
{
	if (0 == size)
		return 0;

	// One byte is kept for the terminator. The source is bounded by its size and needs no
	// terminator of its own.
	size_t n = std::min(src.size(), size - 1);

	std::memcpy(dst, src.data(), n);
	dst[n] = '\0';

	return n;
}
