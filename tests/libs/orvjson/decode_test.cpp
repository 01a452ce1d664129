/*
 * Checks how JSON scalars are decoded into caller buffers, what the writer's output looks like to
 * the parser, and which thread an error text belongs to. The scalar tests run tables of literals
 * through one call and compare the decoded bytes, the returned position and the null flag. The
 * round trip sends text through writer, parser and lookup in turn, so a mismatch between escaping
 * and unescaping shows up there. The error text is state kept between calls, so tests that compare
 * it read it right after the call concerned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
struct unescape_case
{
	const char* literal;  // a JSON string value, quotes included
	std::string bytes;    // what it decodes to
};

TEST(JsonCopyScalar, UnescapesStringsIntoUtf8)
{
	// The code points sit at the edges of the UTF-8 lengths: U+007F takes one byte, U+07FF two,
	// U+0800 three and U+10000 four. A surrogate pair is joined first: d83d and de00 give 0x10000
	// + 0x3d * 0x400 + 0x200 = U+1F600. The raw byte ff in the last case is copied unchanged.
	const unescape_case cases[] = {
		{R"("abc")", "abc"},
		{R"("")", ""},
		{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
		{R"("a\u0041\u0062c")", "aAbc"},
		{R"("\u007f")", "\x7f"},
		{R"("\u00e9")", "\xc3\xa9"},
		{R"("\u00E9")", "\xc3\xa9"},
		{R"("\u07ff")", "\xdf\xbf"},
		{R"("\u0800")", "\xe0\xa0\x80"},
		{R"("\u20ac")", "\xe2\x82\xac"},
		{R"("\uffff")", "\xef\xbf\xbf"},
		{R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
		{R"("\uD83D\uDE00!")", "\xf0\x9f\x98\x80!"},
		{R"("\ud800\udc00")", "\xf0\x90\x80\x80"},
		{R"("\udbff\udfff")", "\xf4\x8f\xbf\xbf"},
		// A surrogate without its partner is replaced, never passed on as
		// bytes that are not UTF-8.
		{R"("\ud83dx")", "\xef\xbf\xbdx"},
		{R"("\ud83d\u0041")", "\xef\xbf\xbd" "A"},
		{R"("\ude00")", "\xef\xbf\xbd"},
		{R"("\ud83d\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
		// U+0000 cannot be held in a NUL-terminated text.
		{R"("a\u0000b")", "ab"},
		{"\"\xc3\xa9\xff\"", "\xc3\xa9\xff"},
	};

	for (const unescape_case& c : cases)
	{
		SCOPED_TRACE(c.literal);
		char buf[64];
		// Neither 0 nor 1, so the check below proves that the call sets the flag.
		int is_null = -1;

		const char* after = orv_json_copy_scalar(c.literal, buf, sizeof(buf), &is_null);

		// The result points just past the closing quote, which here is the terminator of the
		// literal.
		ASSERT_EQ(c.literal + strlen(c.literal), after);
		EXPECT_EQ(c.bytes, buf);
		EXPECT_EQ(0, is_null);
	}
}

// The size counts decoded bytes plus the NUL, not the length of the literal: "a\nb" is six
// characters in JSON but decodes to three bytes and needs four.
TEST(JsonCopyScalar, ValueMustFitWithItsNul)
{
	struct fit_case
	{
		const char* literal;
		size_t size;
		const char* expected;  // nullptr: does not fit
	};
	const fit_case cases[] = {
		{R"("abcd")", 5, "abcd"},
		{R"("abcd")", 4, nullptr},
		{R"("a\nb")", 4, "a\nb"},
		{R"("a\nb")", 3, nullptr},
		{R"("\u00e9")", 3, "\xc3\xa9"},
		{R"("\u00e9")", 2, nullptr},
		{R"("\ud83d\ude00")", 5, "\xf0\x9f\x98\x80"},
		{R"("\ud83d\ude00")", 4, nullptr},
		{R"("")", 1, ""},
		{R"("")", 0, nullptr},
		{"12345", 6, "12345"},
		// A number cut short would be a different number.
		{"12345", 5, nullptr},
		{"null", 1, ""},
		{"null", 0, nullptr},
	};

	for (const fit_case& c : cases)
	{
		SCOPED_TRACE(std::string(c.literal) + " into " + std::to_string(c.size));
		char buf[16];

		orv_json_check_syntax("[]");
		// Sampled just before the copy, to show that a value that does not fit leaves the error
		// text as it was.
		const std::string error_before = orv_json_last_error();

		// The buffer is larger than the size passed on, and the fill makes a write beyond that
		// size visible.
		memset(buf, '#', sizeof(buf));
		const char* after = orv_json_copy_scalar(c.literal, buf, c.size, nullptr);

		if (nullptr == c.expected)
		{
			EXPECT_EQ(nullptr, after);
			EXPECT_EQ(error_before, orv_json_last_error());
			for (size_t i = c.size; i < sizeof(buf); i++)
				ASSERT_EQ('#', buf[i]) << "written past the buffer size at " << i;
			continue;
		}
		EXPECT_EQ(c.literal + strlen(c.literal), after);
		EXPECT_STREQ(c.expected, buf);
	}
}

TEST(JsonCopyScalar, NumbersNullAndPositions)
{
	const char* text = R"([-1.5e+3,null,"x"])";
	char buf[32];
	int is_null = -1;

	// Each call returns the position after its value, and adding 1 steps over the comma. The
	// number fills offsets 1 to 7, so the first result is 8; null ends at 13 and the string at 17.
	const char* p = orv_json_copy_scalar(text + 1, buf, sizeof(buf), &is_null);
	ASSERT_EQ(text + 8, p);
	EXPECT_STREQ("-1.5e+3", buf);
	EXPECT_EQ(0, is_null);

	p = orv_json_copy_scalar(p + 1, buf, sizeof(buf), &is_null);
	ASSERT_EQ(text + 13, p);
	EXPECT_STREQ("", buf);
	EXPECT_EQ(1, is_null);

	p = orv_json_copy_scalar(p + 1, buf, sizeof(buf), &is_null);
	ASSERT_EQ(text + 17, p);
	EXPECT_STREQ("x", buf);
	EXPECT_EQ(0, is_null);
}

TEST(JsonCopyScalar, RefusesContainersLiteralsAndMalformedValues)
{
	// Besides containers and booleans these are a lone minus, a leading zero, strings and escapes
	// cut short, an unknown escape, a raw tab and empty text.
	const char* cases[] = {"{}", "[]", "true", "false", "-", "01", "\"abc", "\"a\\", "\"\\u12", "\"\\x\"", "\"\t\"", ""};

	for (const char* c : cases)
	{
		SCOPED_TRACE(c);
		// An exact heap copy lets the address sanitizer catch a read past the end.
		auto copy = std::make_unique<char[]>(strlen(c) + 1);
		char buf[16];

		memcpy(copy.get(), c, strlen(c) + 1);
		EXPECT_EQ(nullptr, orv_json_copy_scalar(copy.get(), buf, sizeof(buf), nullptr));
	}
}

TEST(JsonRoundTrip, EveryByteSurvivesWriterAndParser)
{
	std::string all;

	// Starts at 1 because the text is passed as a C string, which a zero byte would end.
	for (int c = 1; c < 256; c++)
		all += static_cast<char>(c);

	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	// The same bytes serve as name and value, so the lookup below also depends on names being
	// escaped and decoded correctly.
	orv_json_put_value(j, all.c_str(), all.c_str(), orv_json_kind::text);
	orv_json_put_uint64(j, "n", 18446744073709551615u);

	orv_json_span span;
	char buf[512];

	// No closing call comes before this, so the buffer must already hold a complete object after
	// the last put.
	ASSERT_EQ(SUCCEED, orv_json_parse_text(j.buffer, span));
	ASSERT_EQ(SUCCEED, orv_json_get_value(span, all.c_str(), buf, sizeof(buf)));
	EXPECT_EQ(all, buf);
	ASSERT_EQ(SUCCEED, orv_json_get_value(span, "n", buf, sizeof(buf)));
	EXPECT_STREQ("18446744073709551615", buf);
}

TEST(JsonErrorText, BelongsToTheCallingThread)
{
	orv_json_span span;
	std::string other;

	EXPECT_EQ(FAIL, orv_json_parse_text("{\"a\":01}", span));
	// Copied before the worker runs, for comparison with this thread's text once the worker has
	// failed in its own way.
	const std::string mine = orv_json_last_error();

	std::thread worker([&other] {
		orv_json_writer j;

		other = orv_json_last_error();  // nothing failed in this thread yet
		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
		orv_json_close_level(j);
		other += "|";
		other += orv_json_last_error();
	});
	worker.join();

	// Nothing stands before the bar because the worker read its error text before its first
	// failure, although the main thread had already failed.
	EXPECT_EQ("|cannot close top level object", other);
	EXPECT_EQ(mine, orv_json_last_error());
	EXPECT_EQ("cannot parse as a valid JSON object: invalid numeric value format at: '01}'", mine);
}
}  // namespace
