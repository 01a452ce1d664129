// Reading scalar values out of a validated text: strings are unescaped into
// UTF-8, numbers copied as written, null read as the empty text.
#include <cstring>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
bool is_hex(char c)
{
	return json_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Four hexadecimal digits at p; the NUL is no digit, so a short text stops
// the test.
bool is_hex4(const char* p)
{
	return is_hex(p[0]) && is_hex(p[1]) && is_hex(p[2]) && is_hex(p[3]);
}

unsigned hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return static_cast<unsigned>(c - '0');
	if (c >= 'a' && c <= 'f')
		return static_cast<unsigned>(c - 'a' + 10);
	return static_cast<unsigned>(c - 'A' + 10);
}

// The code unit of the four hexadecimal digits at p (already validated).
unsigned hex4(const char* p)
{
	return hex_value(p[0]) << 12 | hex_value(p[1]) << 8 | hex_value(p[2]) << 4 | hex_value(p[3]);
}

// Reads the \uXXXX escape at p, and the low half that must follow a high
// surrogate, into one code point; moves p past what it read. A surrogate
// without its partner stands for nothing valid and reads as U+FFFD.
unsigned read_code_point(const char*& p)
{
	unsigned code = hex4(p + 2);

	p += 6;
	if (code >= 0xd800 && code <= 0xdbff && '\\' == p[0] && 'u' == p[1])
	{
		const unsigned low = hex4(p + 2);

		if (low >= 0xdc00 && low <= 0xdfff)
		{
			p += 6;
			return 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
		}
	}
	if (code >= 0xd800 && code <= 0xdfff)
		code = 0xfffd;
	return code;
}

// Writes the code point as UTF-8 into out, which has room bytes left;
// returns the bytes written, or 0 when they do not fit.
size_t put_utf8(char* out, size_t room, unsigned code)
{
	unsigned char bytes[4];
	size_t length;

	if (code < 0x80)
	{
		bytes[0] = static_cast<unsigned char>(code);
		length = 1;
	}
	else if (code < 0x800)
	{
		bytes[0] = static_cast<unsigned char>(0xc0 | code >> 6);
		bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3f));
		length = 2;
	}
	else if (code < 0x10000)
	{
		bytes[0] = static_cast<unsigned char>(0xe0 | code >> 12);
		bytes[1] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3f));
		bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3f));
		length = 3;
	}
	else
	{
		bytes[0] = static_cast<unsigned char>(0xf0 | code >> 18);
		bytes[1] = static_cast<unsigned char>(0x80 | (code >> 12 & 0x3f));
		bytes[2] = static_cast<unsigned char>(0x80 | (code >> 6 & 0x3f));
		bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3f));
		length = 4;
	}

	if (length > room)
		return 0;
	memcpy(out, bytes, length);
	return length;
}

char simple_escape(char letter)
{
	switch (letter)
	{
		case '"':
		case '/':
		case '\\':
			return letter;
		case 'b':
			return '\b';
		case 'f':
			return '\f';
		case 'n':
			return '\n';
		case 'r':
			return '\r';
		case 't':
			return '\t';
	}
	return '\0';
}
}  // namespace

// One pass that checks and decodes: whatever the validator refuses in a
// string (a control byte, the end of the text, an unknown escape, a \u
// without four hexadecimal digits) makes it return nullptr, as does a
// result that does not fit.
const char* json_decode_string(const char* p, char* buf, size_t size)
{
	if (0 == size)
		return nullptr;

	char* out = buf;
	size_t room = size - 1;

	for (p++;;)
	{
		// Plain bytes up to the next byte that needs a look.
		const char* run = p;

		p = json_find_byte(p, json_string_stops);

		const size_t length = static_cast<size_t>(p - run);

		if (length > room)
			return nullptr;
		memcpy(out, run, length);
		out += length;
		room -= length;

		if ('"' == *p)
			break;
		if ('\\' != *p)
			return nullptr;  // a control byte or the end of the text

		if ('u' == p[1])
		{
			if (!is_hex4(p + 2))
				return nullptr;
			// The low half that may follow a high surrogate must be
			// well-formed too before it is read.
			if (const unsigned high = hex4(p + 2); high >= 0xd800 && high <= 0xdbff && '\\' == p[6] &&
					'u' == p[7] && !is_hex4(p + 8))
			{
				return nullptr;
			}

			const unsigned code = read_code_point(p);

			// U+0000 cannot live in a NUL-terminated text: it is dropped.
			if (0 == code)
				continue;

			const size_t bytes = put_utf8(out, room, code);

			if (0 == bytes)
				return nullptr;
			out += bytes;
			room -= bytes;
			continue;
		}

		const char byte = simple_escape(p[1]);

		if ('\0' == byte || 0 == room)
			return nullptr;
		p += 2;
		*out++ = byte;
		room--;
	}

	*out = '\0';
	return p + 1;
}

const char* orv_json_copy_scalar(const char* pos, char* buf, size_t size, int* is_null)
{
	switch (orv_json_value_type(pos))
	{
		case orv_json_type::string:
			if (nullptr != is_null)
				*is_null = 0;
			return json_decode_string(pos, buf, size);
		case orv_json_type::number:
		{
			if (nullptr != is_null)
				*is_null = 0;

			const json_scan scan = json_scan_number(pos);

			if (nullptr == scan.end)
				return nullptr;

			const size_t length = static_cast<size_t>(scan.end - pos);

			// A number cut short would be another number: it must fit whole.
			if (length >= size)
				return nullptr;
			memcpy(buf, pos, length);
			buf[length] = '\0';
			return scan.end;
		}
		case orv_json_type::null:
			if (nullptr != is_null)
				*is_null = 1;
			if (0 == size)
				return nullptr;
			buf[0] = '\0';
			return pos + 4;
		default:
			return nullptr;
	}
}

int orv_json_get_value(const orv_json_span& span, const char* name, char* buf, size_t size)
{
	const char* value = orv_json_find_pair(span, name);

	if (nullptr == value || nullptr == orv_json_copy_scalar(value, buf, size, nullptr))
		return FAIL;
	return SUCCEED;
}
