// Conversion of text in a named encoding to UTF-8. UTF-16 and UTF-32 are
// decoded here (some systems' converters refuse those code pages); every
// other code page goes to the system's converter.
#include "orvcommon.h"

#include "codepage_platform.h"
#include "common_log.h"

namespace
{
constexpr unsigned codepage_utf16le = 1200, codepage_utf16be = 1201, codepage_utf32le = 12000,
		codepage_utf32be = 12001, codepage_utf8 = 65001;
constexpr uint32_t replacement_character = 0xfffd;

// Expects a code point that is no surrogate and at most U+10FFFF; both decoders replace other
// values before calling. U+20AC takes the three-byte branch: 0xe0 | 2, 0x80 | 0x02, 0x80 | 0x2c,
// giving e2 82 ac.
void append_utf8(std::string& out, uint32_t cp)
{
	if (0x80 > cp)
	{
		out.push_back(static_cast<char>(cp));
	}
	else if (0x800 > cp)
	{
		out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
		out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
	}
	else if (0x10000 > cp)
	{
		out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
		out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
		out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
	}
	else
	{
		out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
		out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
		out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
		out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
	}
}

uint32_t read_unit(const unsigned char* p, size_t width, bool big_endian)
{
	uint32_t value = 0;

	// The least significant byte is taken first, from the far end when big-endian: bytes fe ff
	// give ff, then fe << 8, so 0xfeff.
	for (size_t i = 0; i < width; i++)
		value |= static_cast<uint32_t>(p[big_endian ? width - 1 - i : i]) << (8 * i);

	return value;
}

// A byte-order mark at the start decides the byte order and is skipped.
size_t skip_bom(const unsigned char* p, size_t size, size_t width, bool& big_endian)
{
	if (size < width)
		return 0;

	// A mark overrides the byte order the caller derived from the code page; without one,
	// big_endian keeps its value and decoding starts at offset 0.
	if (0xfeff == read_unit(p, width, false))
	{
		big_endian = false;
		return width;
	}

	if (0xfeff == read_unit(p, width, true))
	{
		big_endian = true;
		return width;
	}

	return 0;
}

// Unpaired surrogates become U+FFFD; a trailing odd byte is ignored.
std::string utf16_to_utf8(const unsigned char* p, size_t size, bool big_endian)
{
	std::string out;
	size_t i = skip_bom(p, size, 2, big_endian);

	out.reserve(size);

	for (; i + 2 <= size; i += 2)
	{
		uint32_t unit = read_unit(p + i, 2, big_endian);

		// The size test makes sure the second unit of a pair is complete before it is read.
		if (0xd800 <= unit && 0xdbff >= unit && i + 4 <= size)
		{
			uint32_t low = read_unit(p + i + 2, 2, big_endian);

			if (0xdc00 <= low && 0xdfff >= low)
			{
				// D83D DE00 gives 0x10000 + (0x3d << 10) + 0x200 = U+1F600. The extra step of 2
				// here and the loop's own step together pass the four bytes of the pair.
				append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
				i += 2;
				continue;
			}
		}

		// Reached by a low surrogate on its own or a high one without its partner. Only this unit
		// is consumed, so the one after it is still decoded in its own right.
		if (0xd800 <= unit && 0xdfff >= unit)
			unit = replacement_character;

		append_utf8(out, unit);
	}

	return out;
}

// Surrogates and values above U+10FFFF become U+FFFD; trailing bytes short of
// a unit are ignored.
std::string utf32_to_utf8(const unsigned char* p, size_t size, bool big_endian)
{
	std::string out;
	size_t i = skip_bom(p, size, 4, big_endian);

	out.reserve(size);

	for (; i + 4 <= size; i += 4)
	{
		uint32_t cp = read_unit(p + i, 4, big_endian);

		if (0x10ffff < cp || (0xd800 <= cp && 0xdfff >= cp))
			cp = replacement_character;

		append_utf8(out, cp);
	}

	return out;
}
}  // namespace

std::string convert_to_utf8(const char* bytes, size_t size, std::string_view encoding)
{
	unsigned codepage;

	// With no encoding, or one the lookup does not know, the bytes come back unchanged, so the
	// result is not necessarily UTF-8.
	if (encoding.empty() || SUCCEED != orv_codepage_lookup(encoding, &codepage))
		return std::string(bytes, size);

	orv_common_log(LOG_LEVEL_DEBUG, "convert_to_utf8() in_size:%d encoding:'%.*s' codepage:%u", static_cast<int>(size),
			static_cast<int>(encoding.size()), encoding.data(), codepage);

	const auto* p = reinterpret_cast<const unsigned char*>(bytes);
	std::string out;

	switch (codepage)
	{
		case codepage_utf16le:
		case codepage_utf16be:
			out = utf16_to_utf8(p, size, codepage_utf16be == codepage);
			break;
		case codepage_utf32le:
		case codepage_utf32be:
			out = utf32_to_utf8(p, size, codepage_utf32be == codepage);
			break;
		default:
			// The UTF-16 and UTF-32 decoders skip their own mark; for UTF-8 it is dropped here so
			// that it does not end up in the text. UTF-8 input still goes through the system's
			// converter, which checks it.
			if (codepage_utf8 == codepage && 3 <= size && 0xef == p[0] && 0xbb == p[1] && 0xbf == p[2])
			{
				bytes += 3;
				size -= 3;
			}

			if (SUCCEED != orv_platform_codepage_to_utf8(codepage, bytes, size, out))
			{
				orv_common_log(LOG_LEVEL_DEBUG, "convert_to_utf8() cannot convert code page %u", codepage);
				// bytes and size still describe the input here, since only the UTF-8 case moves
				// them past a mark.
				return std::string(bytes, size);
			}
	}

	orv_common_log(LOG_LEVEL_DEBUG, "convert_to_utf8() utf8_size:%d utf8_string:'%s'", static_cast<int>(out.size()),
			out.c_str());

	return out;
}
