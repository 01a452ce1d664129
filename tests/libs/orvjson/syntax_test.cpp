/*
 * Feeds the JSON checker hand-written texts and compares the returned length, or zero together
 * with the exact message left in orv_json_last_error. The tables and truncated texts go in through
 * exact_copy, so that a read past the end shows up as well as a wrong answer. Later tests use
 * orv_json_parse_text, which fills a span and puts its own words before the checker's message.
 * That message outlives the call that set it, so the tests read it before making another failing
 * call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
// A copy of text in a heap block of exactly its length and NUL, so that the
// address sanitizer catches any read past the end.
std::unique_ptr<char[]> exact_copy(const std::string& text)
{
	// The extra byte is for the NUL, so an empty text still gets a one-byte block that the checker
	// can read.
	auto copy = std::make_unique<char[]>(text.size() + 1);

	memcpy(copy.get(), text.c_str(), text.size() + 1);
	return copy;
}

struct valid_case
{
	std::string text;
	size_t length;
};

TEST(JsonSyntax, AcceptsValidTextsWithTheirLength)
{
	// Blanks before the object count towards the length and blanks after it do not: four blanks
	// and {} give 6, while {} with four trailing blanks gives 2. Digits may be missing after a
	// decimal point, and bytes from 0x80 up pass without having to form valid UTF-8.
	const valid_case cases[] = {
		{"{}", 2},
		{" \t\r\n{}", 6},
		{"{}  \r\n", 2},
		{R"({"a":1.})", 8},
		{R"({"a":-0})", 8},
		{R"({"a":0})", 7},
		{R"({"a":-1.5e-3})", 13},
		{R"({"a":1E+5,"b":2e5,"c":3e-0})", 27},
		{R"({"a":[1,"x",true,false,null,{},[]]})", 35},
		{R"({ "a" : [ 1 , 2 ] , "b" : { } })", 31},
		{R"({"a":[ ],"b":{ }})", 17},
		{R"({"\u00e9\uD83D\uDE00":"\/\b\f\n\r\t\\\""})", 41},
		{"{\"a\":\"\x80\xff\xc3\"}", 11},
		{R"({"a":"[{\"}]"})", 14},
		{R"({"a":{"b":{"c":[[[{}]]]}}})", 26},
	};

	for (const valid_case& c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(c.length, orv_json_check_syntax(exact_copy(c.text).get()));
	}
}

struct invalid_case
{
	std::string text;
	const char* error;
};

TEST(JsonSyntax, RejectsInvalidTextsWithExactMessage)
{
	// The quoted tail starts where the checker gave up and runs to the end of the text. In 1.2.3
	// the number ends after 1.2, so .3} is reported as a missing closing brace, whereas 01 is
	// refused as a number and quoted from its first digit. A text that ends right after an
	// exponent's e gets a message without a tail.
	const invalid_case cases[] = {
		{"", "invalid object format, expected opening character '{' at: ''"},
		{"[1]", "invalid object format, expected opening character '{' at: '[1]'"},
		{"  x{}", "invalid object format, expected opening character '{' at: 'x{}'"},
		{"{", "invalid object name at: ''"},
		{"{1:2}", "invalid object name at: '1:2}'"},
		{R"({"a":1,})", "invalid object name at: '}'"},
		{R"({"a":1, })", "invalid object name at: '}'"},
		{R"({"a" 1})", "invalid object name/value separator at: '1}'"},
		{R"({"a")", "invalid object name/value separator at: ''"},
		{R"({"a":1 "b":2})", R"(invalid object format, expected closing character '}' at: '"b":2}')"},
		{R"({"a":"b")", "invalid object format, expected closing character '}' at: ''"},
		{R"({"a":truex})", "invalid object format, expected closing character '}' at: 'x}'"},
		{R"({"a":1.2.3})", "invalid object format, expected closing character '}' at: '.3}'"},
		{R"({"a":{"b":1]})", "invalid object format, expected closing character '}' at: ']}'"},
		{R"({"a":[1 2]})", "invalid array format, expected closing character ']' at: '2]}'"},
		{R"({"a":[1})", "invalid array format, expected closing character ']' at: '}'"},
		{R"({"a":)", "unexpected end of object value"},
		{"{\"a\":  \r\n", "unexpected end of object value"},
		{R"({"a":[)", "unexpected end of object value"},
		{R"({"a":[1,)", "unexpected end of object value"},
		{R"({"a":x})", "invalid JSON object value starting character at: 'x}'"},
		{R"({"a":[1,]})", "invalid JSON object value starting character at: ']}'"},
		{R"({"a":[}})", "invalid JSON object value starting character at: '}}'"},
		{R"({"a":+1})", "invalid JSON object value starting character at: '+1}'"},
		{R"({"a":"abc)", "unexpected end of string data"},
		{R"({"abc)", "unexpected end of string data"},
		{R"({"a":"\)", R"(invalid escape sequence in string at: '\')"},
		{R"({"a":"\u12G4"})", R"(invalid escape sequence in string at: '\u12G4"}')"},
		{R"({"a":"\u12)", R"(invalid escape sequence in string at: '\u12')"},
		{R"({"a":"\x"})", R"(invalid escape sequence in string data at: '\x"}')"},
		{R"({"a":"\U0041"})", R"(invalid escape sequence in string data at: '\U0041"}')"},
		{"{\"a\":\"\t\"}", "invalid control character in string data at: '\t\"}'"},
		{"{\"a\x1f\":1}", "invalid control character in string data at: '\x1f\":1}'"},
		{R"({"a":tru})", "invalid literal value at: 'tru}'"},
		{R"({"a":nul)", "invalid literal value at: 'nul'"},
		{R"({"a":False})", "invalid JSON object value starting character at: 'False}'"},
		{R"({"a":fals})", "invalid literal value at: 'fals}'"},
		{R"({"a":01})", "invalid numeric value format at: '01}'"},
		{R"({"a":-})", "invalid numeric value format at: '-}'"},
		{R"({"a":-01})", "invalid numeric value format at: '-01}'"},
		{R"({"a":-.5})", "invalid numeric value format at: '-.5}'"},
		{R"({"a":1e)", "unexpected end of numeric value"},
		{R"({"a":1E-)", "unexpected end of numeric value"},
		{R"({"a":1ex})", "invalid power value of number in E notation at: 'x}'"},
		{R"({"a":1e+})", "invalid power value of number in E notation at: '}'"},
		{"{} x", "invalid character following JSON object at: 'x'"},
		{R"({"a":1}})", "invalid character following JSON object at: '}'"},
		{"{}{}", "invalid character following JSON object at: '{}'"},
	};

	for (const invalid_case& c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(0u, orv_json_check_syntax(exact_copy(c.text).get()));
		EXPECT_STREQ(c.error, orv_json_last_error());
	}
}

TEST(JsonSyntax, LongErrorTextIsCutTo254Characters)
{
	// Far longer than the message limit, with the bad byte near the front, so the tail has to be
	// cut.
	const std::string text = R"({"a":x)" + std::string(1000, 'y');
	const std::string full = "invalid JSON object value starting character at: 'x" + std::string(1000, 'y') + "'";

	EXPECT_EQ(0u, orv_json_check_syntax(exact_copy(text).get()));
	// One byte of the limit is left for the NUL, and the cut also drops the closing quote.
	EXPECT_EQ(full.substr(0, ORV_JSON_ERROR_SIZE - 1), orv_json_last_error());

	orv_json_span span;

	EXPECT_EQ(FAIL, orv_json_parse_text(exact_copy(text).get(), span));
	// The prefix takes 37 characters of the same limit, so that much less of the tail remains.
	EXPECT_EQ(("cannot parse as a valid JSON object: " + full).substr(0, ORV_JSON_ERROR_SIZE - 1),
			orv_json_last_error());
}

TEST(JsonSyntax, EveryTruncationIsRejectedWithoutReadingPastTheEnd)
{
	// Each text ends in its closing brace with no blank after it. That makes the returned length
	// equal text.size() and leaves each shorter prefix without the final brace, hence invalid.
	const std::string texts[] = {
		R"({"response":"success","data":[{"key":"a\"b","delay":30,"lastlogsize":0,"mtime":-1}]})",
		R"({"a":"\u00e9\uD83D\uDE00\/\b\f\n\r\t\\","b":[1.5e+10,-0.0,true,false,null],"c":{}})",
		R"({ "x" : [ { "y" : [ ] } , 12E3 ] })",
	};

	for (const std::string& text : texts)
	{
		ASSERT_EQ(text.size(), orv_json_check_syntax(exact_copy(text).get()));
		for (size_t length = 0; length < text.size(); length++)
		{
			const std::string prefix = text.substr(0, length);
			SCOPED_TRACE(prefix);
			const auto copy = exact_copy(prefix);
			orv_json_span span;

			EXPECT_EQ(0u, orv_json_check_syntax(copy.get()));
			EXPECT_NE('\0', orv_json_last_error()[0]);
			// These texts begin with a brace, so this skips just the empty prefix, whose first
			// byte is the NUL.
			if ('{' == copy[0])
			{
				EXPECT_EQ(FAIL, orv_json_open_span(copy.get(), span));
			}
		}
	}
}

TEST(JsonSyntax, DeepNestingNeitherCrashesNorLimits)
{
	// A checker that called itself for each level would need 200000 stack frames here, which could
	// exhaust the stack.
	const size_t depth = 200000;
	const std::string balanced = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
	// One bracket short, so the brace comes while the outermost array is still open and the
	// message speaks of an array, not an object.
	const std::string unbalanced = R"({"a":)" + std::string(depth, '[') + std::string(depth - 1, ']') + "}";

	EXPECT_EQ(balanced.size(), orv_json_check_syntax(balanced.c_str()));
	EXPECT_EQ(0u, orv_json_check_syntax(unbalanced.c_str()));
	EXPECT_STREQ("invalid array format, expected closing character ']' at: '}'", orv_json_last_error());
}

TEST(JsonParseText, SpanCoversTheTopLevelObject)
{
	const char* text = " \n {\"a\":[1,2]} \t";
	orv_json_span span;

	ASSERT_EQ(SUCCEED, orv_json_parse_text(text, span));
	EXPECT_EQ(text + 3, span.start);
	// The end is inclusive: it points at the closing brace itself, at 3 + 11 - 1 = 13, not one
	// past it.
	EXPECT_EQ(text + 13, span.end);
	EXPECT_EQ('}', *span.end);
}

TEST(JsonParseText, InvalidTextGetsPrefixedMessage)
{
	orv_json_span span;

	EXPECT_EQ(FAIL, orv_json_parse_text(R"({"a":01})", span));
	EXPECT_STREQ("cannot parse as a valid JSON object: invalid numeric value format at: '01}'", orv_json_last_error());

	EXPECT_EQ(FAIL, orv_json_parse_text(R"( {"a":"b)", span));
	EXPECT_STREQ("cannot parse as a valid JSON object: unexpected end of string data", orv_json_last_error());
}

TEST(JsonParseText, EmptyTextFailsSilently)
{
	orv_json_span span;

	// Plants a known message first, since a silent failure shows only in the old message staying
	// in place.
	EXPECT_EQ(0u, orv_json_check_syntax("[]"));
	// A copy, because the returned pointer may refer to a buffer that later calls overwrite.
	const std::string before = orv_json_last_error();

	EXPECT_EQ(FAIL, orv_json_parse_text("   ", span));
	EXPECT_EQ(before, orv_json_last_error());
	EXPECT_EQ(FAIL, orv_json_parse_text("", span));
	EXPECT_EQ(before, orv_json_last_error());
}
}  // namespace
