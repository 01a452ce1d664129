/*
 * Checks how the library turns text into integers, mostly by running tables of inputs against
 * expected results. The unsigned parser is tried through its untyped form, where the caller gives
 * a width in bytes, through its typed form, and through the variant with a unit letter; unit
 * factors, leap years and the signed scanner follow. Return codes are compared first, and the
 * table tests look at the output only in the light of that code. Destinations are often preloaded
 * with a marker, so that a write which should not have happened shows up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "orvcommon.h"

namespace
{
constexpr uint64_t u64_max = UINT64_MAX;

struct parse_case
{
	const char* text;
	size_t max_len;
	// Bytes to store at the destination; the rows with 0 and 9 expect a refusal.
	size_t width;
	uint64_t min;
	uint64_t max;
	int result;
	// Compared only when result is SUCCEED; the 0 in failing rows is filler.
	uint64_t value;
};

class parse_unsigned_test : public testing::TestWithParam<parse_case>
{
};

TEST_P(parse_unsigned_test, parses_within_limits)
{
	const parse_case& c = GetParam();
	// No successful row expects this number, so finding it afterwards means that nothing was
	// stored.
	uint64_t value = 0xdeadbeef;

	ASSERT_EQ(c.result, orv_parse_unsigned(c.text, c.max_len, &value, c.width, c.min, c.max)) << c.text;

	if (SUCCEED == c.result)
	{
		EXPECT_EQ(c.value, value) << c.text;
	}
	else
	{
		EXPECT_EQ(0xdeadbeefu, value) << "a failed parse must leave the destination alone";
	}
}

// The first rows sit around 2^64: 18446744073709551616 would wrap to 0 and 18446744073709551620 to
// 4. Leading zeros do not count as overflow, even with more digits than the maximum has. The rows
// with limits 6 and 10 show that both ends are included.
INSTANTIATE_TEST_SUITE_P(table, parse_unsigned_test,
		testing::Values(parse_case{"18446744073709551615", ORV_PARSE_UNLIMITED, 8, 0, u64_max, SUCCEED, u64_max},
				parse_case{"18446744073709551616", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"18446744073709551620", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"99999999999999999999", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"000000000000000000000000007", ORV_PARSE_UNLIMITED, 8, 0, u64_max, SUCCEED, 7},
				parse_case{"007", ORV_PARSE_UNLIMITED, 8, 0, u64_max, SUCCEED, 7},
				parse_case{"0", ORV_PARSE_UNLIMITED, 8, 0, u64_max, SUCCEED, 0},
				parse_case{"+7", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"-7", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{" 7", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"7 ", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"1a", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"0x10", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				parse_case{"", ORV_PARSE_UNLIMITED, 8, 0, u64_max, FAIL, 0},
				// At most max_len characters are read; the rest is not looked at.
				parse_case{"12345", 3, 8, 0, u64_max, SUCCEED, 123},
				parse_case{"12x45", 2, 8, 0, u64_max, SUCCEED, 12},
				parse_case{"12", 5, 8, 0, u64_max, SUCCEED, 12},
				parse_case{"12", 0, 8, 0, u64_max, FAIL, 0},
				parse_case{"12", ORV_PARSE_UNLIMITED, 9, 0, u64_max, FAIL, 0},
				parse_case{"12", ORV_PARSE_UNLIMITED, 0, 0, u64_max, FAIL, 0},
				parse_case{"5", ORV_PARSE_UNLIMITED, 8, 6, 10, FAIL, 0},
				parse_case{"11", ORV_PARSE_UNLIMITED, 8, 6, 10, FAIL, 0},
				parse_case{"6", ORV_PARSE_UNLIMITED, 8, 6, 10, SUCCEED, 6},
				parse_case{"10", ORV_PARSE_UNLIMITED, 8, 6, 10, SUCCEED, 10}));

// The untyped form does not refuse a value too big for the width: only min and max limit it, and
// the high bytes are dropped.
TEST(parse_unsigned, stores_exactly_the_low_width_bytes)
{
	for (size_t width = 1; width <= 8; width++)
	{
		std::array<unsigned char, 8> dest;

		// The bytes stored are 1 to 8, never 0xaa, so a stray write past the width cannot go
		// unnoticed.
		dest.fill(0xaa);
		// 0x0807060504030201
		ASSERT_EQ(SUCCEED, orv_parse_unsigned("578437695752307201", ORV_PARSE_UNLIMITED, dest.data(), width, 0,
				u64_max));

		// stored starts at zero because only width bytes are copied into it. With width 3 it
		// becomes 0x030201, which is full under the mask 0xffffff.
		uint64_t full = 0x0807060504030201u, stored = 0;

		std::memcpy(&stored, dest.data(), width);

		// Width 8 is a case of its own: shifting a 64-bit value by 64 is undefined.
		uint64_t mask = 8 == width ? u64_max : (uint64_t{1} << (8 * width)) - 1;

		// Both builds are little-endian.
		EXPECT_EQ(full & mask, stored) << "width " << width;

		for (size_t i = width; i < dest.size(); i++)
			EXPECT_EQ(0xaa, dest[i]) << "byte " << i << " past width " << width << " was written";
	}
}

TEST(parse_unsigned, typed_destination_is_limited_to_its_type)
{
	uint16_t u16 = 0;
	uint32_t u32 = 0;

	EXPECT_EQ(SUCCEED, orv_parse_unsigned("65535", ORV_PARSE_UNLIMITED, &u16));
	EXPECT_EQ(65535, u16);
	EXPECT_EQ(FAIL, orv_parse_unsigned("65536", ORV_PARSE_UNLIMITED, &u16));
	// The type still limits the value when the given max is larger; cut to four bytes, 4294967296
	// would be stored as 0.
	EXPECT_EQ(FAIL, orv_parse_unsigned("4294967296", ORV_PARSE_UNLIMITED, &u32, 0, u64_max));
	EXPECT_EQ(SUCCEED, orv_parse_unsigned("4294967295", ORV_PARSE_UNLIMITED, &u32, 1, u64_max));
	EXPECT_EQ(4294967295u, u32);
}

struct suffixed_case
{
	const char* text;
	// Letters this row allows; a null or empty list allows none, and a known unit missing from the
	// list is refused, as 2M is with KGT.
	const char* suffixes;
	int result;
	uint64_t value;
};

class parse_suffixed_test : public testing::TestWithParam<suffixed_case>
{
};

TEST_P(parse_suffixed_test, applies_unit_factor)
{
	const suffixed_case& c = GetParam();
	uint64_t value = 12345;

	ASSERT_EQ(c.result, orv_parse_unsigned_suffixed(c.text, c.suffixes, &value)) << c.text;
	// One comparison serves both outcomes: a failed parse must leave the 12345 in place.
	EXPECT_EQ(SUCCEED == c.result ? c.value : 12345u, value) << c.text;
}

// 18014398509481984 is 2^54, so with K it gives exactly 2^64 and would wrap to 0, and the next
// number to 1024. The last row would wrap to 376371200, which looks like a plausible result.
INSTANTIATE_TEST_SUITE_P(table, parse_suffixed_test,
		testing::Values(suffixed_case{"2K", "KMGT", SUCCEED, 2048}, suffixed_case{"2k", "KMGT", FAIL, 0},
				suffixed_case{"K", "KMGT", FAIL, 0}, suffixed_case{"", "KMGT", FAIL, 0},
				suffixed_case{"2", "KMGT", SUCCEED, 2}, suffixed_case{"3M", "KMGT", SUCCEED, 3145728},
				suffixed_case{"5G", "KMGT", SUCCEED, 5368709120}, suffixed_case{"3T", "KMGT", SUCCEED, 3298534883328},
				suffixed_case{"2KK", "KMGT", FAIL, 0}, suffixed_case{"K2", "KMGT", FAIL, 0},
				suffixed_case{"2M", "KGT", FAIL, 0}, suffixed_case{"2K", nullptr, FAIL, 0},
				suffixed_case{"2K", "", FAIL, 0}, suffixed_case{"90s", "smhdw", SUCCEED, 90},
				suffixed_case{"2m", "smhdw", SUCCEED, 120}, suffixed_case{"3h", "smhdw", SUCCEED, 10800},
				suffixed_case{"2d", "smhdw", SUCCEED, 172800}, suffixed_case{"1w", "smhdw", SUCCEED, 604800},
				suffixed_case{"18446744073709551615", "KMGT", SUCCEED, u64_max},
				// The product must not wrap around 2^64 into a small value.
				suffixed_case{"18014398509481983K", "KMGT", SUCCEED, u64_max - 1023},
				suffixed_case{"18014398509481984K", "KMGT", FAIL, 0},
				suffixed_case{"18014398509481985K", "KMGT", FAIL, 0},
				suffixed_case{"16777215T", "KMGT", SUCCEED, u64_max - 1099511627775},
				suffixed_case{"16777216T", "KMGT", FAIL, 0},
				suffixed_case{"30500568904943664w", "smhdw", FAIL, 0}));

// Unknown letters, here x and the lower-case k, give 1 just as s does, so the factor alone does
// not tell a caller that a letter is invalid.
TEST(unit_factor, table)
{
	const std::pair<char, uint64_t> factors[] = {{'K', 1024}, {'M', 1048576}, {'G', 1073741824},
			{'T', 1099511627776}, {'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}, {'x', 1},
			{'k', 1}};

	for (const auto& [suffix, factor] : factors)
		EXPECT_EQ(factor, orv_unit_factor(suffix)) << suffix;
}

TEST(leap_year, gregorian_rules)
{
	// 1900 and 2100 divide by 100 but not by 400, so they are common years, unlike 1600, 2000 and
	// 2400.
	const std::pair<int, int> years[] = {{1900, FAIL}, {2000, SUCCEED}, {2023, FAIL}, {2024, SUCCEED},
			{2100, FAIL}, {2400, SUCCEED}, {1600, SUCCEED}, {1, FAIL}, {4, SUCCEED}};

	for (const auto& [year, result] : years)
		EXPECT_EQ(result, orv_leap_year(year)) << year;
}
}  // namespace

namespace
{
TEST(scan_int, reads_like_the_percent_d_conversion_without_overflow)
{
	const struct
	{
		const char* text;
		int rc;
		size_t used;  // bytes taken
		// False when the digits exceed the int range; the scan still succeeds, takes all the
		// digits and gives value 0. 4294967297 is 2^32 + 1 and would otherwise wrap to 1.
		bool fits;
		int value;
		// Whether the number as written is above zero, which holds even when it does not fit; 0
		// and -0 give false.
		bool positive;
	} cases[] = {
		{"42;", SUCCEED, 2, true, 42, true},
		{" \t\n+7x", SUCCEED, 5, true, 7, true},
		{"-0", SUCCEED, 2, true, 0, false},
		{"000", SUCCEED, 3, true, 0, false},
		{"-2147483648", SUCCEED, 11, true, -2147483647 - 1, false},
		{"2147483647", SUCCEED, 10, true, 2147483647, true},
		{"2147483648", SUCCEED, 10, false, 0, true},
		{"4294967297", SUCCEED, 10, false, 0, true},
		{"-2147483649", SUCCEED, 11, false, 0, false},
		{"99999999999999999999999999999999999999;", SUCCEED, 38, false, 0, true},
		{"-", FAIL, 0, false, 0, false},
		{"+ 1", FAIL, 0, false, 0, false},
		{"x1", FAIL, 0, false, 0, false},
		{"", FAIL, 0, false, 0, false},
	};

	for (const auto& c : cases)
	{
		// The scanner moves this pointer past what it took: three blanks, the sign and one digit
		// make 5 for the second row.
		const char* p = c.text;
		orv_scanned_int n;

		ASSERT_EQ(c.rc, orv_scan_int(p, n)) << c.text;
		// Checked for failures too: a lone sign or a sign before a blank must leave the pointer at
		// the start.
		EXPECT_EQ(c.used, static_cast<size_t>(p - c.text)) << c.text;

		if (SUCCEED != c.rc)
			continue;

		EXPECT_EQ(c.fits, n.fits) << c.text;
		EXPECT_EQ(c.value, n.value) << c.text;
		EXPECT_EQ(c.positive, n.positive) << c.text;
	}
}
}  // namespace
