// Result record: its lifetime, and reading a value in another form and caching
// the conversion.
#include "orvsysinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A stored text, the integer it should read as, if any, and the text left in the slot.
struct text_uint_case
{
	const char* text;
	std::optional<uint64_t> value;
	const char* trimmed;  // the stored text afterwards
};

// Names the case in test output by its text.
void PrintTo(const text_uint_case& c, std::ostream* os)
{
	*os << '"' << c.text << '"';
}

class uint_from_text : public testing::TestWithParam<text_uint_case>
{
};

// Reading as an integer changes the result in two ways: the stored text is trimmed in place, and a
// successful conversion is kept in the integer slot.
TEST_P(uint_from_text, trims_then_parses_the_string_slot)
{
	const text_uint_case& c = GetParam();
	orv_metric_result result;
	orv_result_set_str(result, c.text);

	const uint64_t* value = orv_result_get_uint(result);

	if (c.value)
	{
		ASSERT_NE(nullptr, value);
		EXPECT_EQ(*c.value, *value);
		// The integer is added beside the string, which stays available. After a failed conversion
		// only the string is marked.
		EXPECT_EQ(RESULT_STR | RESULT_UINT64, result.present);
	}
	else
	{
		EXPECT_EQ(nullptr, value);
		EXPECT_EQ(RESULT_STR, result.present);
	}
	// Checked in both branches, because the trimming stays even when no number comes of it.
	EXPECT_EQ(c.trimmed, result.str_value);
}

// The same table through the other slot, as both kinds of text must follow the same rules.
TEST_P(uint_from_text, trims_then_parses_the_text_slot)
{
	const text_uint_case& c = GetParam();
	orv_metric_result result;
	orv_result_set_text(result, c.text);

	const uint64_t* value = orv_result_get_uint(result);

	ASSERT_EQ(c.value.has_value(), value != nullptr);
	if (c.value)
	{
		EXPECT_EQ(*c.value, *value);
	}
	EXPECT_EQ(c.trimmed, result.text_value);
}

// Spaces, quotes and a plus sign are stripped first, then zeros at the end of a fraction and a
// bare point: "  42.000" becomes "42". Zeros without a point stay, so "100" is still 100. "1.50e2"
// doesn't end in a zero and is left alone. ".000" shrinks to nothing and gives no number. A tab
// isn't trimmed, and the largest 64-bit value plus one is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(texts, uint_from_text,
		testing::Values(text_uint_case{"  42.000", 42, "42"},
				text_uint_case{"42", 42, "42"},
				text_uint_case{"\" +17\" ", 17, "17"},
				text_uint_case{"42.", 42, "42"},
				text_uint_case{"0.000", 0, "0"},
				text_uint_case{"007", 7, "007"},
				text_uint_case{"1.5", std::nullopt, "1.5"},
				text_uint_case{"1.50e2", std::nullopt, "1.50e2"},
				text_uint_case{"100", 100, "100"},
				text_uint_case{"18446744073709551615", UINT64_MAX, "18446744073709551615"},
				text_uint_case{"18446744073709551616", std::nullopt, "18446744073709551616"},
				text_uint_case{"-1", std::nullopt, "-1"},
				text_uint_case{"4 2", std::nullopt, "4 2"},
				text_uint_case{".000", std::nullopt, ""},
				text_uint_case{"  ", std::nullopt, ""},
				text_uint_case{"12abc", std::nullopt, "12abc"},
				text_uint_case{"\t5", std::nullopt, "\t5"}));

TEST(result_uint, from_double_truncates_towards_zero)
{
	// 9223372036854775808 is 2^63, too large for a signed integer but valid here.
	// 18446744073709549568 is 2^64 - 2048, the largest double below 2^64. From 2^64 up, and for -1
	// and NaN, C++ leaves the cast undefined, so these must be refused before converting.
	struct
	{
		double in;
		std::optional<uint64_t> out;
	} cases[] = {
			{3.99, 3},
			{0.0, 0},
			{9223372036854775808.0, 9223372036854775808ULL},
			{18446744073709549568.0, 18446744073709549568ULL},
			{18446744073709551616.0, std::nullopt},
			{-1.0, std::nullopt},
			{std::numeric_limits<double>::quiet_NaN(), std::nullopt},
	};

	for (const auto& c : cases)
	{
		orv_metric_result result;
		orv_result_set_dbl(result, c.in);
		const uint64_t* value = orv_result_get_uint(result);
		ASSERT_EQ(c.out.has_value(), value != nullptr) << c.in;
		if (c.out)
		{
			EXPECT_EQ(*c.out, *value) << c.in;
		}
	}
}

TEST(result_uint, prefers_the_integer_then_the_double_then_the_string)
{
	orv_metric_result result;
	// Each slot holds a different number, so the answer shows which one was read. The string 7 is
	// passed over as long as a numeric slot is filled.
	orv_result_set_uint(result, 5);
	orv_result_set_dbl(result, 6.0);
	orv_result_set_str(result, "7");
	EXPECT_EQ(5u, *orv_result_get_uint(result));

	orv_metric_result no_int;
	orv_result_set_dbl(no_int, 6.5);
	orv_result_set_str(no_int, "7");
	EXPECT_EQ(6u, *orv_result_get_uint(no_int));

	// Between the two text slots the string comes first.
	orv_metric_result both_texts;
	orv_result_set_str(both_texts, "7");
	orv_result_set_text(both_texts, "8");
	EXPECT_EQ(7u, *orv_result_get_uint(both_texts));
}

TEST(result_str, converts_from_each_form)
{
	orv_metric_result text;
	// A string is a single line, so only the part before the first line end is taken, and the CR
	// of a CR LF goes with it. The full text stays in its own slot.
	orv_result_set_text(text, "first\r\nsecond\nthird");
	ASSERT_NE(nullptr, orv_result_get(text, RESULT_STR));
	EXPECT_EQ("first", *orv_result_get(text, RESULT_STR));
	EXPECT_EQ(RESULT_TEXT | RESULT_STR, text.present);

	orv_metric_result lf_text;
	orv_result_set_text(lf_text, "a\nb");
	EXPECT_EQ("a", *orv_result_get(lf_text, RESULT_STR));

	orv_metric_result uint;
	// The largest unsigned value shows that the number goes through neither a signed integer nor a
	// double, which couldn't hold it exactly.
	orv_result_set_uint(uint, 18446744073709551615ULL);
	EXPECT_EQ("18446744073709551615", *orv_result_get(uint, RESULT_STR));

	orv_metric_result dbl;
	// Doubles are written with six decimals, even where fewer would do.
	orv_result_set_dbl(dbl, 0.5);
	EXPECT_EQ("0.500000", *orv_result_get(dbl, RESULT_STR));

	orv_metric_result str;
	// A slot already filled is returned as it is; the other text isn't looked at.
	orv_result_set_str(str, "s");
	orv_result_set_text(str, "t");
	EXPECT_EQ("s", *orv_result_get(str, RESULT_STR));
}

TEST(result_text, converts_from_each_form)
{
	orv_metric_result str;
	orv_result_set_str(str, "one line");
	EXPECT_EQ("one line", *orv_result_get(str, RESULT_TEXT));
	EXPECT_EQ(RESULT_STR | RESULT_TEXT, str.present);

	orv_metric_result uint;
	orv_result_set_uint(uint, 42);
	EXPECT_EQ("42", *orv_result_get(uint, RESULT_TEXT));

	orv_metric_result dbl;
	orv_result_set_dbl(dbl, -2.25);
	EXPECT_EQ("-2.250000", *orv_result_get(dbl, RESULT_TEXT));

	// The stored text comes back with both its lines, and the integer beside it has no influence.
	orv_metric_result text;
	orv_result_set_text(text, "a\nb");
	orv_result_set_uint(text, 1);
	EXPECT_EQ("a\nb", *orv_result_get(text, RESULT_TEXT));
}

TEST(result_forms, nothing_to_convert_gives_none)
{
	orv_metric_result result;
	// A message isn't a value: it can't be read as a number, string or text, and the failed
	// attempts must leave the record unchanged.
	orv_result_set_msg(result, "Why.");

	EXPECT_EQ(nullptr, orv_result_get_uint(result));
	EXPECT_EQ(nullptr, orv_result_get(result, RESULT_STR));
	EXPECT_EQ(nullptr, orv_result_get(result, RESULT_TEXT));
	ASSERT_NE(nullptr, orv_result_get(result, RESULT_MSG));
	EXPECT_EQ("Why.", *orv_result_get(result, RESULT_MSG));
	EXPECT_EQ(RESULT_MSG, result.present);

	orv_metric_result value;
	orv_result_set_uint(value, 1);
	// Conversion never makes a message out of a value, and this function doesn't hand out doubles,
	// even when a number is stored.
	EXPECT_EQ(nullptr, orv_result_get(value, RESULT_MSG));
	EXPECT_EQ(nullptr, orv_result_get(value, RESULT_DOUBLE));
}

// Checks the values as well as the mask, since an old value left behind an unset bit would go
// unnoticed otherwise.
void expect_empty(const orv_metric_result& result)
{
	EXPECT_EQ(0u, result.present);
	EXPECT_EQ(0u, result.uint_value);
	EXPECT_EQ(0.0, result.dbl_value);
	EXPECT_TRUE(result.str_value.empty() && result.text_value.empty() && result.message.empty());
}

// Gives each slot recognisable content, so that a slot forgotten by a move or a reset shows up.
void fill_every_slot(orv_metric_result& result)
{
	orv_result_set_uint(result, 1);
	orv_result_set_dbl(result, 2.0);
	orv_result_set_str(result, "s");
	orv_result_set_text(result, "t");
	orv_result_set_msg(result, "m");
}

TEST(result_lifecycle, starts_empty_and_moves_its_slots_leaving_the_source_empty)
{
	orv_metric_result result;
	expect_empty(result);

	fill_every_slot(result);
	// 0x2F is 1 + 2 + 4 + 8 + 32: five bits, one for each of the five setters.
	EXPECT_EQ(0x2Fu, result.present);

	orv_metric_result moved(std::move(result));
	// Looking at the source after the move is intended. The class promises an empty record there,
	// which a default move wouldn't do for the plain numbers and the mask.
	expect_empty(result);
	EXPECT_EQ(0x2Fu, moved.present);
	EXPECT_EQ(1u, moved.uint_value);
	EXPECT_EQ(2.0, moved.dbl_value);
	EXPECT_EQ("s", moved.str_value);
	EXPECT_EQ("t", moved.text_value);
	EXPECT_EQ("m", moved.message);

	orv_metric_result assigned;
	// The target already holds a value, which the assignment has to replace.
	orv_result_set_str(assigned, "old");
	assigned = std::move(moved);
	expect_empty(moved);
	EXPECT_EQ(0x2Fu, assigned.present);
	EXPECT_EQ("s", assigned.str_value);

	// Results kept in a container survive its growth.
	std::vector<orv_metric_result> kept;
	// Twenty additions make the vector reallocate several times, and each time the records are
	// transferred to new storage.
	for (int i = 0; i < 20; i++)
	{
		kept.emplace_back();
		orv_result_set_str(kept.back(), std::to_string(i));
	}
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(std::to_string(i), kept[static_cast<size_t>(i)].str_value);
}

TEST(result_lifecycle, a_reused_result_starts_each_request_empty)
{
	orv_metric_result result;

	fill_every_slot(result);
	result = orv_metric_result();
	expect_empty(result);

	// A dispatch into a result that holds an earlier request's values keeps
	// none of them.
	fill_every_slot(result);
	// The key is malformed, so the request fails before any item runs. The old values must be gone
	// even then, leaving the message alone.
	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("no.such.item[", 0, result));
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ("Invalid item key format.", result.message);
	EXPECT_TRUE(result.str_value.empty() && result.text_value.empty());
}

}  // namespace
