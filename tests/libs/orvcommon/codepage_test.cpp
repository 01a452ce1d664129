/*
 * Checks code page lookup, conversion to UTF-8 and the line-end bytes of an encoding. The same
 * encoding names run through three tables: lookup turns a name into a number, conversion turns
 * bytes into UTF-8, and the line-end rules give CR, LF and the unit size. Lookup and conversion
 * match names by exact case, whereas the line-end rules ignore case, so "utf-16le" is unknown to
 * the first two but a two-byte encoding to the third.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"

namespace
{
using namespace std::string_literals;

TEST(codepage, table_rows)
{
	auto table = orv_codepage_table();
	int unnamed = 0;

	// A wrong size stops the test here, so front() and back() below are not called on an empty
	// table.
	ASSERT_EQ(153u, table.size());

	for (const orv_codepage& row : table)
	{
		if (nullptr == row.name)
			unnamed++;
	}

	EXPECT_EQ(12, unnamed);
	EXPECT_EQ(0u, table.front().number);
	EXPECT_STREQ("ANSI", table.front().name);
	EXPECT_EQ(65001u, table.back().number);
	EXPECT_STREQ("UTF-8", table.back().name);
}

TEST(codepage, lookup)
{
	struct lookup_case
	{
		const char* name;
		int result;
		unsigned codepage;
	};

	// A name matches as a whole: "12" does not find 1251, and a trailing space fails. A number may
	// stand alone or after a lower-case "cp". "CP1251" therefore fails, while "CP866" succeeds as
	// a name of its own. The empty name is accepted and gives 0, the same result as "ANSI".
	const lookup_case cases[] = {
			{"WINDOWS-1251", SUCCEED, 1251},
			{"1251", SUCCEED, 1251},
			{"cp1251", SUCCEED, 1251},
			{"windows-1251", FAIL, 0},
			{"CP1251", FAIL, 0},
			{"1251 ", FAIL, 0},
			{"", SUCCEED, 0},
			{"ANSI", SUCCEED, 0},
			{"0", SUCCEED, 0},
			{"cp0", SUCCEED, 0},
			{"UTF-16", SUCCEED, 1200},
			{"UNICODEFFFE", SUCCEED, 1201},
			{"UTF-32BE", SUCCEED, 12001},
			{"UTF-8", SUCCEED, 65001},
			{"utf-8", FAIL, 0},
			{"CP866", SUCCEED, 866},
			{"SHIFT_JIS", SUCCEED, 932},
			{"KOI8-R", SUCCEED, 20866},
			// Rows without a name still match by number.
			{"709", SUCCEED, 709},
			{"cp50939", SUCCEED, 50939},
			// Names that occur twice: the first row wins.
			{"ISO-2022-JP", SUCCEED, 50220},
			{"EUC-JP", SUCCEED, 20932},
			{"50222", SUCCEED, 50222},
			{"51932", SUCCEED, 51932},
			{"cp", FAIL, 0},
			{"12", FAIL, 0},
			{"cp1251x", FAIL, 0},
			// Unicode names that only the line-end rules list come last.
			{"UTF-16LE", SUCCEED, 1200},
			{"UTF16", SUCCEED, 1200},
			{"UTF16LE", SUCCEED, 1200},
			{"UNICODE", SUCCEED, 1200},
			{"UNICODELITTLE", SUCCEED, 1200},
			{"UCS-2", SUCCEED, 1200},
			{"UCS-2LE", SUCCEED, 1200},
			{"UTF-16BE", SUCCEED, 1201},
			{"UTF16BE", SUCCEED, 1201},
			{"UNICODEBIG", SUCCEED, 1201},
			{"UCS-2BE", SUCCEED, 1201},
			{"UTF-32LE", SUCCEED, 12000},
			{"UTF32", SUCCEED, 12000},
			{"UTF32LE", SUCCEED, 12000},
			{"UTF32BE", SUCCEED, 12001},
			{"utf-16le", FAIL, 0},
			{"UTF-16LE ", FAIL, 0},
			{"cpUTF16", FAIL, 0},
	};

	for (const lookup_case& c : cases)
	{
		// No row expects 4242, so a lookup that reports success without storing a number is
		// caught.
		unsigned codepage = 4242;

		EXPECT_EQ(c.result, orv_codepage_lookup(c.name, &codepage)) << c.name;

		// After a failure the content of codepage is left unchecked, so this test promises callers
		// nothing about it.
		if (SUCCEED == c.result)
		{
			EXPECT_EQ(c.codepage, codepage) << c.name;
		}
	}
}

struct conversion_case
{
	const char* encoding;
	// A std::string, because UTF-16 and UTF-32 input holds zero bytes. Rows with such bytes need
	// the s suffix on the literal; without it the text would end at the first zero.
	std::string bytes;
	std::string utf8;
};

class convert_test : public testing::TestWithParam<conversion_case>
{
};

TEST_P(convert_test, to_utf8)
{
	const conversion_case& c = GetParam();

	// The size goes in explicitly, so a zero byte in the input does not end it.
	EXPECT_EQ(c.utf8, convert_to_utf8(c.bytes.data(), c.bytes.size(), c.encoding))
			<< c.encoding << " " << testing::PrintToString(c.bytes);
}

const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";  // Привет

// UTF-16 bytes 3d d8 00 de are the units D83D and DE00. They form 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600, which is f0 9f 98 80 in UTF-8. Half a pair becomes U+FFFD (ef bf bd) and decoding goes
// on with the next unit, so 3d d8 followed by "a" keeps the "a". The same replacement stands for
// 0x110000 in UTF-32, one past the last code point. An incomplete unit at the end is dropped.
INSTANTIATE_TEST_SUITE_P(table, convert_test,
		testing::Values(
				// Unknown or empty names pass the bytes unchanged.
				conversion_case{"windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", "\xcf\xf0\xe8\xe2\xe5\xf2"},
				conversion_case{"", "\xcf\xf0\0\xe8"s, "\xcf\xf0\0\xe8"s},
				conversion_case{"utf-16le", "a\0b\0"s, "a\0b\0"s},
				// Every name the line-end rules know is converted, not passed on.
				conversion_case{"UTF-16LE", "a\0b\0"s, "ab"},
				conversion_case{"UNICODE", "\x1f\x04\x40\x04"s, "\xd0\x9f\xd1\x80"},
				conversion_case{"UCS-2LE", "a\0"s, "a"},
				conversion_case{"UTF-16BE", "\0a\0b"s, "ab"},
				conversion_case{"UNICODEBIG", "\x04\x1f"s, "\xd0\x9f"},
				conversion_case{"UCS-2BE", "\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80"},
				conversion_case{"UTF32", "a\0\0\0b\0\0\0"s, "ab"},
				conversion_case{"UTF-32LE", "\x00\xf6\x01\0"s, "\xf0\x9f\x98\x80"},
				conversion_case{"UTF32BE", "\0\0\0a"s, "a"},
				conversion_case{"WINDOWS-1251", "\xcf\xf0\xe8\xe2\xe5\xf2", privet},
				conversion_case{"1251", "\xcf\xf0\xe8\xe2\xe5\xf2", privet},
				conversion_case{"cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2 \xb9", privet + " \xe2\x84\x96"},
				conversion_case{"CP866", "\x8f\xe0\xa8\xa2\xa5\xe2", privet},
				conversion_case{"866", "\xf0\xf1", "\xd0\x81\xd1\x91"},
				conversion_case{"SHIFT_JIS", "\x82\xa0\x93\xfa\x96\x7b", "\xe3\x81\x82\xe6\x97\xa5\xe6\x9c\xac"},
				conversion_case{"932", "abc\x83\x41", "abc\xe3\x82\xa2"},
				conversion_case{"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", privet},
				conversion_case{"ANSI", "caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},
				conversion_case{"UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
				conversion_case{"65001", "\xef\xbb\xbf" "abc", "abc"},
				// UTF-16: little-endian unless a byte-order mark says otherwise;
				// the mark itself is dropped.
				conversion_case{"UTF-16", "a\0b\0"s, "ab"},
				conversion_case{"UTF-16", "\x1f\x04\x40\x04"s, "\xd0\x9f\xd1\x80"},
				conversion_case{"UTF-16", "\xff\xfe" "a\0b\0"s, "ab"},
				conversion_case{"UTF-16", "\xfe\xff\0a\0b"s, "ab"},
				conversion_case{"UTF-16", "\x3d\xd8\x00\xde"s, "\xf0\x9f\x98\x80"},
				conversion_case{"UTF-16", "\x3d\xd8" "a\0"s, "\xef\xbf\xbd" "a"},
				conversion_case{"UTF-16", "\x00\xde"s, "\xef\xbf\xbd"},
				conversion_case{"UTF-16", "a\0b"s, "a"},
				conversion_case{"UTF-16", "a\0\0\0b\0"s, "a\0b"s},
				conversion_case{"UNICODEFFFE", "\0a\0b"s, "ab"},
				conversion_case{"1201", "\x04\x1f\x04\x40"s, "\xd0\x9f\xd1\x80"},
				conversion_case{"cp1201", "\xfe\xff\0a"s, "a"},
				conversion_case{"UNICODEFFFE", "\xd8\x3d\xde\x00"s, "\xf0\x9f\x98\x80"},
				conversion_case{"UTF-32", "a\0\0\0\x00\xf6\x01\0"s, "a\xf0\x9f\x98\x80"},
				conversion_case{"UTF-32", "\xff\xfe\0\0" "a\0\0\0"s, "a"},
				conversion_case{"UTF-32", "\0\0\xfe\xff\0\0\0a"s, "a"},
				conversion_case{"UTF-32BE", "\0\0\0a\0\x11\0\0"s, "a\xef\xbf\xbd"},
				conversion_case{"UTF-16", "", ""}));

TEST(codepage, line_end_bytes)
{
	struct line_end_case
	{
		const char* encoding;
		std::string cr;
		std::string lf;
		// Bytes per code unit; cr and lf are exactly this long. Names the rules do not know, such
		// as "UTF-16X", fall back to 1.
		size_t unit;
	};

	const line_end_case cases[] = {
			{"UTF-16", "\r\0"s, "\n\0"s, 2},
			{"utf16le", "\r\0"s, "\n\0"s, 2},
			{"Unicode", "\r\0"s, "\n\0"s, 2},
			{"UCS-2", "\r\0"s, "\n\0"s, 2},
			{"UNICODEFFFE", "\0\r"s, "\0\n"s, 2},
			{"utf-16be", "\0\r"s, "\0\n"s, 2},
			{"ucs-2be", "\0\r"s, "\0\n"s, 2},
			{"UTF32", "\r\0\0\0"s, "\n\0\0\0"s, 4},
			{"utf-32le", "\r\0\0\0"s, "\n\0\0\0"s, 4},
			{"UTF-32BE", "\0\0\0\r"s, "\0\0\0\n"s, 4},
			{"", "\r", "\n", 1},
			{"UTF-8", "\r", "\n", 1},
			{"UTF-16X", "\r", "\n", 1},
			{"CP1251", "\r", "\n", 1},
	};

	for (const line_end_case& c : cases)
	{
		orv_line_end le = orv_line_end_bytes(c.encoding);

		EXPECT_EQ(c.cr, le.cr) << c.encoding;
		EXPECT_EQ(c.lf, le.lf) << c.encoding;
		EXPECT_EQ(c.unit, le.unit) << c.encoding;
	}
}
}  // namespace
