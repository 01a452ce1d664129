// A text from a peer cannot make the parser hold many times its own size:
// the index of a text of nothing but brackets stays a small multiple of the
// text, and lookups in it give the same answers as ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_new.h"
#include "orvcommon.h"
#include "orvjson.h"

namespace
{

struct nesting_case
{
	const char* name;
	std::string text;
};

std::string repeat(const char* piece, size_t times)
{
	std::string out;

	for (size_t i = 0; i < times; i++)
		out += piece;

	return out;
}

TEST(JsonMemoryBound, ParsingHoldsASmallMultipleOfTheText)
{
	constexpr size_t n = 1 << 20;
	const std::vector<nesting_case> cases = {
		{"nested arrays", "{\"a\":" + repeat("[", n) + repeat("]", n) + ",\"b\":\"x\"}"},
		{"nested objects", "{\"a\":" + repeat("{\"k\":", n) + "1" + repeat("}", n) + ",\"b\":\"x\"}"},
		{"arrays side by side", "{\"a\":[" + repeat("[],", n) + "[]],\"b\":\"x\"}"},
		{"objects side by side", "{\"a\":[" + repeat("{},", n) + "{}],\"b\":\"x\"}"},
		{"deep, then wide", "{\"a\":" + repeat("[", 63) + repeat("[],", n) + "[]" + repeat("]", 63) +
				",\"b\":\"x\"}"},
	};

	for (const nesting_case& c : cases)
	{
		orv_json_span span;
		const long long before = counting_new::live_bytes();

		counting_new::restart_peak();

		const int rc = orv_json_parse_text(c.text.c_str(), span);
		const long long peak = counting_new::peak_bytes() - before;

		ASSERT_EQ(SUCCEED, rc) << c.name << ": " << orv_json_last_error();
		// four times the text at most, while parsing and after it
		EXPECT_GE(static_cast<long long>(4 * c.text.size()), peak) << c.name;

		// the text reads as it always did
		char value[8];

		ASSERT_EQ(SUCCEED, orv_json_get_value(span, "b", value, sizeof(value))) << c.name;
		EXPECT_STREQ("x", value) << c.name;
	}
}

}  // namespace
