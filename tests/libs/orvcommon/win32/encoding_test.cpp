#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"

namespace
{
TEST(wide, utf8_round_trip)
{
	const std::string utf8 = "caf\xc3\xa9 \xd0\x9f\xd1\x80 \xf0\x9f\x98\x80";
	const std::wstring wide = L"caf\u00e9 \u041f\u0440 \U0001F600";

	EXPECT_EQ(wide, orv_utf8_to_wide(utf8));
	EXPECT_EQ(utf8, orv_wide_to_utf8(wide));
	EXPECT_EQ(L"", orv_utf8_to_wide(""));
	EXPECT_EQ("", orv_wide_to_utf8(L""));
}

TEST(wide, system_code_pages)
{
	// The test environment's ANSI code page is 1252 and its OEM code page 437.
	EXPECT_EQ(L"caf\u00e9 \u20ac", orv_ansi_to_wide("caf\xe9 \x80"));
	EXPECT_EQ(L"caf\u00e9", orv_oem_to_wide("caf\x82"));
}
}  // namespace
