// UTF-8 validation and character counting.
#include "orvcommon.h"

namespace
{
// Validates UTF-8 and measures it in characters. Only orv_utf8_valid decodes the text; the other
// functions go by lead bytes or skip continuation bytes, so their results are true character
// counts only for valid text.
bool is_continuation(unsigned char b)
{
	return 0x80 == (b & 0xc0);
}

// Overlong forms: the lead byte leaves bits to be filled by the next byte,
// and those are clear.
bool is_overlong(unsigned char lead, unsigned char next)
{
	switch (lead)
	{
		case 0xe0:
			return 0xa0 > next;
		case 0xf0:
			return 0 == (next & 0x30);
		case 0xf8:
			return 0 == (next & 0x38);
		case 0xfc:
			return 0 == (next & 0x3c);
		default:
			return false;
	}
}
}  // namespace

int orv_utf8_valid(std::string_view text)
{
	const auto* p = reinterpret_cast<const unsigned char*>(text.data());
	size_t size = text.size();

	for (size_t i = 0; i < size;)
	{
		unsigned char lead = p[i];

		if (0x80 > lead)
		{
			i++;
			continue;
		}

		// Bytes 0x80 to 0xbf are continuations, and 0xc0 and 0xc1 could only start overlong
		// two-byte forms.
		if (0xc2 > lead || 0xfd < lead)
			return FAIL;

		size_t continuations;
		uint32_t code_point;

		if (0xe0 > lead)
		{
			continuations = 1;
			code_point = lead & 0x1fu;
		}
		else if (0xf0 > lead)
		{
			continuations = 2;
			code_point = lead & 0x0fu;
		}
		else if (0xf8 > lead)
		{
			continuations = 3;
			code_point = lead & 0x07u;
		}
		else if (0xfc > lead)
		{
			// Five- and six-byte forms are decoded too, but what is not overlong is at least
			// 0x200000 and fails the range check below.
			continuations = 4;
			code_point = lead & 0x03u;
		}
		else
		{
			continuations = 5;
			code_point = lead & 0x01u;
		}

		// The length test comes first, so the next byte is read only when it lies inside the text.
		if (size - i <= continuations || is_overlong(lead, p[i + 1]))
			return FAIL;

		for (size_t k = 1; k <= continuations; k++)
		{
			if (!is_continuation(p[i + k]))
				return FAIL;

			// Each continuation adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
			code_point = (code_point << 6) | (p[i + k] & 0x3fu);
		}

		if (0x10ffff < code_point || (0xd800 <= code_point && 0xdfff >= code_point))
			return FAIL;

		i += continuations + 1;
	}

	return SUCCEED;
}

size_t orv_utf8_unit_len(const char* text)
{
	auto lead = static_cast<unsigned char>(*text);

	if (0x80 > lead)
		return 1;

	if (0xc0 == (lead & 0xe0))
		return 2;

	if (0xe0 == (lead & 0xf0))
		return 3;

	if (0xf0 == (lead & 0xf8))
		return 4;

	return 0;
}

size_t orv_utf8_count(std::string_view text)
{
	size_t count = 0;

	for (char c : text)
	{
		if (!is_continuation(static_cast<unsigned char>(c)))
			count++;
	}

	return count;
}

size_t orv_utf8_prefix_bytes(std::string_view text, size_t chars)
{
	size_t bytes = 0;

	for (; 0 < chars && bytes < text.size(); chars--)
	{
		size_t length = orv_utf8_unit_len(text.data() + bytes);

		// Stopping here keeps the result on a character boundary.
		if (0 == length || text.size() - bytes < length)
			break;

		bytes += length;
	}

	return bytes;
}
