/*
 * Checks the UTF-8 helpers of orvcommon on raw byte sequences: whole-text validity, the length
 * announced by a lead byte, and counting or cutting by characters. The validity table sets
 * accepted sequences at the edges of the encodable ranges against refused neighbours just outside
 * them. The length and prefix helpers are tested apart from it, on broken input too.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"

namespace
{
using namespace std::string_literals;

TEST(utf8, validity_table)
{
	// The keys are std::string and the row with an embedded null uses the s suffix, so its length
	// stays 3 instead of ending at the null.
	const std::pair<std::string, int> cases[] = {
			{"", SUCCEED},
			{"plain ASCII", SUCCEED},
			{"a\0b"s, SUCCEED},
			{"\xc2\x80", SUCCEED},
			{"\xdf\xbf", SUCCEED},
			{"\xe0\xa0\x80", SUCCEED},
			{"\xed\x9f\xbf", SUCCEED},      // U+D7FF
			{"\xee\x80\x80", SUCCEED},      // U+E000
			{"\xef\xbf\xbf", SUCCEED},      // U+FFFF
			{"\xf0\x90\x80\x80", SUCCEED},  // U+10000
			{"\xf4\x8f\xbf\xbf", SUCCEED},  // U+10FFFF
			{"\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x82\xac \xf0\x9f\x98\x80", SUCCEED},
			{"\x80", FAIL},
			{"\xbf", FAIL},
			{"a\xe2\x82\xac\x80", FAIL},
			{"\xc0\x80", FAIL},
			{"\xc1\xbf", FAIL},
			{"\xc2", FAIL},
			{"\xc2\x41", FAIL},
			{"\xe2\x82", FAIL},
			{"\xe0\x9f\xbf", FAIL},          // overlong
			{"\xed\xa0\x80", FAIL},          // U+D800
			{"\xed\xbf\xbf", FAIL},          // U+DFFF
			{"\xf0\x8f\xbf\xbf", FAIL},      // overlong
			{"\xf4\x90\x80\x80", FAIL},      // U+110000
			{"\xf5\x80\x80\x80", FAIL},
			{"\xf7\xbf\xbf\xbf", FAIL},
			{"\xf8\x88\x80\x80\x80", FAIL},  // five bytes: beyond U+10FFFF
			{"\xf8\x80\x80\x80\x80", FAIL},  // five bytes, overlong
			{"\xfc\x84\x80\x80\x80\x80", FAIL},
			{"\xfc\x80\x80\x80\x80\x80", FAIL},
			{"\xfe", FAIL},
			{"\xff", FAIL},
	};

	for (const auto& [text, result] : cases)
		EXPECT_EQ(result, orv_utf8_valid(text)) << testing::PrintToString(text);
}

TEST(utf8, unit_len_by_lead_byte)
{
	const std::pair<const char*, size_t> cases[] = {{"a", 1}, {"\x7f", 1}, {"\xc3\xa9", 2}, {"\xe2\x82\xac", 3},
			{"\xf0\x9f\x98\x80", 4}, {"\x80", 0}, {"\xbf", 0}, {"\xf8", 0}, {"\xff", 0}};

	for (const auto& [text, length] : cases)
		EXPECT_EQ(length, orv_utf8_unit_len(text)) << testing::PrintToString(text);
}

TEST(utf8, count_and_prefix_bytes)
{
	const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a é € 😀

	EXPECT_EQ(4u, orv_utf8_count(text));
	EXPECT_EQ(0u, orv_utf8_count(""));

	// The characters take 1, 2, 3 and 4 bytes, so the prefixes end at 1, 3, 6 and 10; asking for a
	// fifth gives the whole text.
	const std::pair<size_t, size_t> prefixes[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 10}};

	for (const auto& [chars, bytes] : prefixes)
		EXPECT_EQ(bytes, orv_utf8_prefix_bytes(text, chars)) << chars;

	// A character cut by the end of the text, or an invalid lead byte, stops it.
	EXPECT_EQ(1u, orv_utf8_prefix_bytes("a\xe2\x82", 2));
	EXPECT_EQ(1u, orv_utf8_prefix_bytes("a\x80z", 3));
	// The view ends after 3 bytes, between the two bytes of the last character, so only "ab"
	// counts.
	EXPECT_EQ(2u, orv_utf8_prefix_bytes(std::string_view("ab\xc3\xa9", 3), 3));
}
}  // namespace
