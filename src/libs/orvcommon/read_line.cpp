// Reading one line of a file in a given encoding.
#include "orvcommon.h"

#include <cstdio>
#include <cstring>

int64_t orv_read_text_line(int fd, char* buf, size_t size, std::string_view encoding)
{
	int64_t start = orv_fd_seek(fd, 0, SEEK_CUR);

	if (-1 == start)
		return -1;

	int64_t got = orv_fd_read(fd, buf, size);

	if (0 >= got)
		return got;

	orv_line_end line_end = orv_line_end_bytes(encoding);
	size_t unit = line_end.unit, read = static_cast<size_t>(got);
	// Only complete units count; without a line end the line is all of them.
	size_t length = read - read % unit;

	for (size_t i = 0; i + unit <= read; i += unit)
	{
		if (0 == std::memcmp(buf + i, line_end.lf.data(), unit))
		{
			length = i + unit;
			break;
		}

		if (0 == std::memcmp(buf + i, line_end.cr.data(), unit))
		{
			length = i + unit;

			if (length + unit <= read && 0 == std::memcmp(buf + length, line_end.lf.data(), unit))
				length += unit;

			break;
		}
	}

	if (-1 == orv_fd_seek(fd, start + static_cast<int64_t>(length), SEEK_SET))
		return -1;

	return static_cast<int64_t>(length);
}
