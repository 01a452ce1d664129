// Reading a connection line by line (service checks).
#include "comms_internal.h"

#include <algorithm>
#include <cstring>

namespace
{

// Unread bytes wait in the static area, keeping one byte for a NUL.
constexpr size_t line_area = ORV_STATIC_AREA_SIZE - 1;
// Longer lines are cut; their rest is dropped up to the line feed.
constexpr size_t max_line = 65536;
constexpr size_t line_buffer_initial = 16384;

// The returned line is also the connection's data.
const char* deliver(orv_connection& s, char* line, size_t length, int buffer_kind)
{
	s.data = line;
	s.received_length = length;
	s.buffer_kind = buffer_kind;

	return line;
}

// Ends the line at its line feed (removing a carriage return before it).
const char* take_line(orv_connection& s, char* lf)
{
	char* line = s.static_area + s.line_start;
	size_t length = static_cast<size_t>(lf - line);

	*lf = '\0';
	if (0 < length && '\r' == lf[-1])
	{
		lf[-1] = '\0';
		length--;
	}

	s.line_start = static_cast<size_t>(lf + 1 - s.static_area);

	return deliver(s, line, length, ORV_BUFFER_STATIC);
}

// A failed read ends line reading on this connection.
const char* fail_line(orv_connection& s)
{
	s.dynamic_buffer.reset();
	s.dynamic_capacity = 0;
	s.line_start = s.line_end = 0;
	s.line_eof = true;
	s.static_area[0] = '\0';
	deliver(s, s.static_area, 0, ORV_BUFFER_STATIC);

	return nullptr;
}

char* find_lf(orv_connection& s)
{
	return static_cast<char*>(std::memchr(s.static_area + s.line_start, '\n', s.line_end - s.line_start));
}

// A line that does not fit in the static area goes into the heap buffer.
const char* long_line(orv_connection& s)
{
	size_t length = s.line_end - s.line_start;
	char* line = net_buffer_reserve(s, line_buffer_initial);
	bool cut = false;
	bool cr_last = false;

	std::memcpy(line, s.static_area + s.line_start, length);
	cr_last = 0 < length && '\r' == line[length - 1];
	s.line_start = s.line_end = 0;

	for (;;)
	{
		long long n = net_read(s, s.static_area, line_area);

		if (FAIL == n)
			return fail_line(s);

		if (0 == n)
		{
			s.line_eof = true;
			break;
		}

		auto* lf = static_cast<char*>(std::memchr(s.static_area, '\n', static_cast<size_t>(n)));
		size_t part = nullptr != lf ? static_cast<size_t>(lf - s.static_area) : static_cast<size_t>(n);
		size_t take = std::min(part, max_line - length);

		if (take < part)
			cut = true;

		if (0 < take)
		{
			if (length + take + 1 > s.dynamic_capacity)
				line = net_buffer_reserve(s, std::min(std::max(s.dynamic_capacity * 2, length + take + 1), max_line + 1));

			std::memcpy(line + length, s.static_area, take);
			length += take;
			cr_last = '\r' == line[length - 1];
		}

		if (nullptr != lf)
		{
			// The bytes after the line feed are the next lines.
			s.line_start = part + 1;
			s.line_end = static_cast<size_t>(n);

			if (!cut && cr_last)
				length--;
			break;
		}
	}

	line[length] = '\0';

	return deliver(s, line, length, ORV_BUFFER_DYNAMIC);
}

}

const char* orv_net_recv_line(orv_connection& s)
{
	// The previous line's heap buffer goes; the static area keeps the bytes
	// that are not read yet.
	if (ORV_BUFFER_DYNAMIC == s.buffer_kind)
	{
		s.dynamic_buffer.reset();
		s.dynamic_capacity = 0;
	}

	deliver(s, s.static_area, 0, ORV_BUFFER_STATIC);

	for (;;)
	{
		if (char* lf = find_lf(s); nullptr != lf)
			return take_line(s, lf);

		if (s.line_eof)
		{
			if (s.line_start == s.line_end)
			{
				s.static_area[0] = '\0';
				s.line_start = s.line_end = 0;
				return nullptr;
			}

			// The text after the last line feed is the last line.
			char* line = s.static_area + s.line_start;
			size_t length = s.line_end - s.line_start;

			s.static_area[s.line_end] = '\0';
			s.line_start = s.line_end;

			return deliver(s, line, length, ORV_BUFFER_STATIC);
		}

		std::memmove(s.static_area, s.static_area + s.line_start, s.line_end - s.line_start);
		s.line_end -= s.line_start;
		s.line_start = 0;

		if (line_area == s.line_end)
			return long_line(s);

		long long n = net_read(s, s.static_area + s.line_end, line_area - s.line_end);

		if (FAIL == n)
			return fail_line(s);

		if (0 == n)
			s.line_eof = true;
		else
			s.line_end += static_cast<size_t>(n);
	}
}
