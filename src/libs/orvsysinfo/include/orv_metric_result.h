// The result record that every metric handler fills, and its readers that
// convert between forms. Included by orvsysinfo.h.
#ifndef ORV_METRIC_RESULT_H
#define ORV_METRIC_RESULT_H

#include <cstdint>
#include <string>
#include <string_view>

// Presence bits of orv_metric_result::present (0x10 is not used).
constexpr uint32_t RESULT_UINT64 = 0x01, RESULT_DOUBLE = 0x02, RESULT_STR = 0x04, RESULT_TEXT = 0x08,
		RESULT_MSG = 0x20;

// A handler sets one value slot (and its bit) on success, or the message on
// failure. Reading the result in another form stores the converted form beside
// the first one, so several slots may be present at once.
//
// A result starts empty and frees its texts itself. It moves but does not
// copy: a result belongs to one request. A moved-from result is empty, and
// assigning orv_metric_result() empties one for the next request.
struct orv_metric_result
{
	orv_metric_result() = default;
	~orv_metric_result() = default;
	orv_metric_result(orv_metric_result&& other) noexcept;
	orv_metric_result& operator=(orv_metric_result&& other) noexcept;
	orv_metric_result(const orv_metric_result&) = delete;
	orv_metric_result& operator=(const orv_metric_result&) = delete;

	uint64_t uint_value = 0;
	double dbl_value = 0.0;
	std::string str_value;   // one line
	std::string text_value;  // any number of lines
	std::string message;     // why the item failed
	uint32_t present = 0;
};

// Setters: store the value and set its bit.
void orv_result_set_uint(orv_metric_result& result, uint64_t value);
void orv_result_set_dbl(orv_metric_result& result, double value);
void orv_result_set_str(orv_metric_result& result, std::string_view value);
void orv_result_set_text(orv_metric_result& result, std::string_view value);
void orv_result_set_msg(orv_metric_result& result, std::string_view message);

// The result in the asked form, converting and caching the conversion in the
// result, or null when no such form can be made.
//  - unsigned: the integer slot; else the double truncated towards zero; else
//    the string (or the text) as a decimal number, after the string is trimmed
//    in place of surrounding blanks and quotes, a leading "+" and, for a text
//    with a "." and no exponent, trailing zeros and the point.
//  - RESULT_STR: the string; else the first line of the text; else the
//    integer in decimal; else the double with six decimals.
//  - RESULT_TEXT: the text; else the string; else the integer; else the double.
//  - RESULT_MSG: the message.
const uint64_t* orv_result_get_uint(orv_metric_result& result);
const std::string* orv_result_get(orv_metric_result& result, uint32_t kind);

#endif
