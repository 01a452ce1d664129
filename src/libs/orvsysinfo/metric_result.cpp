// Result record: setters and conversions between value forms.
#include "orvsysinfo.h"

#include <cmath>
#include <utility>

namespace
{

// Stores metric values in a result record and converts them between forms on demand. Each setter
// writes one field and adds its flag to present, so several forms can stand side by side. A getter
// returns the wanted form if its flag is set; otherwise it converts the first other form it finds,
// in a fixed order, and stores the outcome through a setter, so the next call finds it ready. The
// message takes no part in conversions. Returned pointers lead into the record and are good only
// while it lives and is not changed.
std::string double_text(double value)
{
	// This format prints six decimals: 1.5 becomes 1.500000, and 0.0000001 becomes 0.000000.
	return orv_format("%lf", value);
}

// A double truncated towards zero. Values that no unsigned 64-bit number can
// stand for (NaN, below zero, 2^64 and above) have no unsigned form instead of
// wrapping into an arbitrary number.
bool double_to_uint(double value, uint64_t& out)
{
	// A double holds 2^64 exactly, while 2^64 - 1 would be rounded up to it, so the limit is
	// written as 2^64 and excluded by >=.
	constexpr double two_to_64 = 18446744073709551616.0;

	// The negated form matters: comparisons with NaN are false, so value < 0.0 would let NaN
	// through to the cast. 3.9 passes and becomes 3; -0.5 is refused.
	if (!(value >= 0.0) || value >= two_to_64)
		return false;

	out = static_cast<uint64_t>(value);
	return true;
}

// Trims a numeric text in place the way values read from commands need it and
// parses what remains as a plain decimal unsigned number.
bool text_to_uint(std::string& text, uint64_t& out)
{
	orv_strip_right(text, " \"");
	// The plus sign is stripped on this side only: a quoted "+42" becomes 42, while 42+ keeps its
	// sign.
	orv_strip_left(text, " \"+");

	// Only a text with a dot goes this way, so the zeros of a whole number such as 100 are left
	// alone.
	if (text.find('.') != std::string::npos)
		orv_drop_trailing_zeros(text);

	// Reached with nothing left when the text held only blanks, quotes and plus signs.
	if (text.empty())
		return false;

	return orv_parse_unsigned(text.c_str(), ORV_PARSE_UNLIMITED, &out) == SUCCEED;
}

}  // namespace

// Each field of other is reset as it is taken. A defaulted move would only copy the numbers and
// present, leaving other with flags set for strings that had already been moved away.
orv_metric_result::orv_metric_result(orv_metric_result&& other) noexcept
	: uint_value(std::exchange(other.uint_value, 0)),
	  dbl_value(std::exchange(other.dbl_value, 0.0)),
	  str_value(std::exchange(other.str_value, {})),
	  text_value(std::exchange(other.text_value, {})),
	  message(std::exchange(other.message, {})),
	  present(std::exchange(other.present, 0))
{
}

orv_metric_result& orv_metric_result::operator=(orv_metric_result&& other) noexcept
{
	if (this != &other)
	{
		uint_value = std::exchange(other.uint_value, 0);
		dbl_value = std::exchange(other.dbl_value, 0.0);
		str_value = std::exchange(other.str_value, {});
		text_value = std::exchange(other.text_value, {});
		message = std::exchange(other.message, {});
		present = std::exchange(other.present, 0);
	}

	return *this;
}

void orv_result_set_uint(orv_metric_result& result, uint64_t value)
{
	result.uint_value = value;
	result.present |= RESULT_UINT64;
}

void orv_result_set_dbl(orv_metric_result& result, double value)
{
	result.dbl_value = value;
	result.present |= RESULT_DOUBLE;
}

void orv_result_set_str(orv_metric_result& result, std::string_view value)
{
	result.str_value.assign(value);
	result.present |= RESULT_STR;
}

void orv_result_set_text(orv_metric_result& result, std::string_view value)
{
	result.text_value.assign(value);
	result.present |= RESULT_TEXT;
}

void orv_result_set_msg(orv_metric_result& result, std::string_view message)
{
	result.message.assign(message);
	result.present |= RESULT_MSG;
}

const uint64_t* orv_result_get_uint(orv_metric_result& result)
{
	if ((result.present & RESULT_UINT64) != 0)
		return &result.uint_value;

	uint64_t value = 0;
	bool converted = false;

	// Only the first form present is tried: when a string does not convert, a text beside it is
	// not consulted. The trimming works on the stored string itself, so that string stays trimmed
	// even if the conversion then fails.
	if ((result.present & RESULT_DOUBLE) != 0)
		converted = double_to_uint(result.dbl_value, value);
	else if ((result.present & RESULT_STR) != 0)
		converted = text_to_uint(result.str_value, value);
	else if ((result.present & RESULT_TEXT) != 0)
		converted = text_to_uint(result.text_value, value);

	if (!converted)
		return nullptr;

	orv_result_set_uint(result, value);
	return &result.uint_value;
}

const std::string* orv_result_get(orv_metric_result& result, uint32_t kind)
{
	switch (kind)
	{
		case RESULT_STR:
			if ((result.present & RESULT_STR) != 0)
				return &result.str_value;
			// The string form takes just the first line of a text: "a", a line break and "b" give
			// "a". With no line break the search returns npos and substr takes the whole text.
			if ((result.present & RESULT_TEXT) != 0)
				orv_result_set_str(result, result.text_value.substr(0, result.text_value.find_first_of("\r\n")));
			else if ((result.present & RESULT_UINT64) != 0)
				orv_result_set_str(result, std::to_string(result.uint_value));
			else if ((result.present & RESULT_DOUBLE) != 0)
				orv_result_set_str(result, double_text(result.dbl_value));
			else
				return nullptr;
			return &result.str_value;

		case RESULT_TEXT:
			if ((result.present & RESULT_TEXT) != 0)
				return &result.text_value;
			// A string is copied whole and preferred to the numbers; the unsigned value comes
			// before the double, so a record holding both 3 and 3.9 gives "3".
			if ((result.present & RESULT_STR) != 0)
				orv_result_set_text(result, result.str_value);
			else if ((result.present & RESULT_UINT64) != 0)
				orv_result_set_text(result, std::to_string(result.uint_value));
			else if ((result.present & RESULT_DOUBLE) != 0)
				orv_result_set_text(result, double_text(result.dbl_value));
			else
				return nullptr;
			return &result.text_value;

		case RESULT_MSG:
			// Null unless a message was set; it is not built from a value.
			return (result.present & RESULT_MSG) != 0 ? &result.message : nullptr;

		// Other kinds, RESULT_UINT64 among them, have no string to return; the unsigned form has
		// its own getter.
		default:
			return nullptr;
	}
}
