/*
 * Walks parsed JSON by name, by element and by nested container, and checks the error text when a
 * step fails. A parse yields a root span whose ends point into the source text; lookups and
 * element steps then give positions in that text, from which further spans are opened. The text
 * must therefore outlive the spans, which is why the shared sample is a constant with static
 * storage. Later tests use small texts of their own for bracket matching, the name length limit
 * and value types.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
// Holds brackets and escaped quotes inside strings, containers with only blanks in them, a
// repeated name and names that need unescaping, so that a scan which misjudges any of these goes
// astray.
constexpr char checks[] = R"({ "response" : "success",
	"data":[{"key":"a","delay":30},{"key":"b[\"x]\",{y}\"]","delay":"60"},5, [1,2] ],
	"empty":{},"blank":[ ],"spaces":{ },"info":null,"flag":true,"neg":-2.5e1,
	"nested":{"inner":{"deep":[1,[2,3],{"k":"v"}]}},"dup":1,"dup":2,
	"a\"b":"quote","\u00e9":"e-acute"})";

class JsonNavigate : public ::testing::Test
{
protected:
	// A fatal failure here keeps the test body from running with an unset root.
	void SetUp() override
	{
		ASSERT_EQ(SUCCEED, orv_json_parse_text(checks, root));
	}

	// A failure comes back as marked text, so one comparison can check either a value or the exact
	// error message.
	std::string value_of(const orv_json_span& span, const char* name)
	{
		char buf[2048];

		if (SUCCEED != orv_json_get_value(span, name, buf, sizeof(buf)))
			return "<fail: " + std::string(orv_json_last_error()) + ">";
		return buf;
	}

	orv_json_span root;
};

TEST_F(JsonNavigate, ReadsScalarsByName)
{
	EXPECT_EQ("success", value_of(root, "response"));
	EXPECT_EQ("-2.5e1", value_of(root, "neg"));
	EXPECT_EQ("", value_of(root, "info"));
	// The first of two pairs with the same name wins.
	EXPECT_EQ("1", value_of(root, "dup"));
	EXPECT_EQ("quote", value_of(root, "a\"b"));
	// Names are compared after decoding: the text spells this one as an escape, while the caller
	// passes its UTF-8 bytes.
	EXPECT_EQ("e-acute", value_of(root, "\xc3\xa9"));
}

TEST_F(JsonNavigate, MissingOrWrongTypeFailsWithMessage)
{
	EXPECT_EQ(R"(<fail: Can't find pair with name "nope">)", value_of(root, "nope"));
	EXPECT_EQ(R"(<fail: Can't find pair with name "Response">)", value_of(root, "Response"));
	// The message quotes the text from the offending value onwards, at most 64 bytes of it, not
	// just the value itself.
	EXPECT_EQ("<fail: Invalid type of JSON value \"" + std::string(strstr(checks, "true,")).substr(0, 64) + "\">",
			value_of(root, "flag"));
	EXPECT_EQ(nullptr, orv_json_find_pair(root, "key"));  // only in the nested objects

	orv_json_span span;

	EXPECT_EQ(FAIL, orv_json_span_by_name(root, "response", span));
	EXPECT_EQ("Can't open JSON object or array \"" + std::string(strstr(checks, "\"success\"")).substr(0, 64) + "\"",
			orv_json_last_error());
	EXPECT_EQ(FAIL, orv_json_span_by_name(root, "missing", span));
	EXPECT_STREQ("Can't find pair with name \"missing\"", orv_json_last_error());
}

TEST_F(JsonNavigate, WalksArrayElements)
{
	orv_json_span data;

	ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "data", data));
	// Both ends are inclusive: end points at the closing bracket, not past it.
	EXPECT_EQ('[', *data.start);
	EXPECT_EQ(']', *data.end);

	std::vector<orv_json_type> types;
	std::vector<std::string> keys;

	// A null position asks for the first element, and a null result ends the walk.
	for (const char* p = orv_json_next_element(data, nullptr); nullptr != p; p = orv_json_next_element(data, p))
	{
		types.push_back(orv_json_value_type(p));
		if (orv_json_type::object != types.back())
			continue;

		orv_json_span item;

		ASSERT_EQ(SUCCEED, orv_json_open_span(p, item));
		keys.push_back(value_of(item, "key") + "/" + value_of(item, "delay"));
	}

	// The nested array counts as one element; its own numbers are stepped over.
	EXPECT_EQ((std::vector<orv_json_type>{orv_json_type::object, orv_json_type::object, orv_json_type::number,
					  orv_json_type::array}),
			types);
	EXPECT_EQ((std::vector<std::string>{"a/30", "b[\"x]\",{y}\"]/60"}), keys);
}

TEST_F(JsonNavigate, EmptyContainersHaveNoElements)
{
	// The names cover an object without content, an array holding a blank and an object holding a
	// blank. The lookup must also fail quietly on the array.
	for (const char* name : {"empty", "blank", "spaces"})
	{
		SCOPED_TRACE(name);
		orv_json_span span;

		ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, name, span));
		EXPECT_EQ(nullptr, orv_json_next_element(span, nullptr));
		EXPECT_EQ(nullptr, orv_json_find_pair(span, "x"));
	}
}

TEST_F(JsonNavigate, OpensNestedContainers)
{
	orv_json_span nested, inner, deep, last;

	ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "nested", nested));
	ASSERT_EQ(SUCCEED, orv_json_span_by_name(nested, "inner", inner));
	ASSERT_EQ(SUCCEED, orv_json_span_by_name(inner, "deep", deep));
	// end is the closing bracket itself, so 1 is added to include it in the copy.
	EXPECT_EQ(R"([1,[2,3],{"k":"v"}])", std::string(deep.start, deep.end + 1));

	const char* p = orv_json_next_element(deep, nullptr);
	p = orv_json_next_element(deep, p);
	EXPECT_EQ(orv_json_type::array, orv_json_value_type(p));
	p = orv_json_next_element(deep, p);
	ASSERT_EQ(SUCCEED, orv_json_open_span(p, last));
	EXPECT_EQ("v", value_of(last, "k"));
	// p is the third and last element here, so the walk must stop instead of running on into the
	// enclosing object.
	EXPECT_EQ(nullptr, orv_json_next_element(deep, p));

	// Pairs are looked up in objects only: an array's elements are no names.
	EXPECT_EQ(nullptr, orv_json_find_pair(deep, "k"));
}

TEST(JsonOpenSpan, FindsTheMatchingBracketOrFails)
{
	struct open_case
	{
		const char* text;
		int expected_length;  // of the span, or -1 for failure
	};
	// Brackets count only outside strings. In the third case the brace at offset 6 is string
	// content and the one at offset 8 closes the object, giving length 9; the tail is ignored.
	// Failures include a bracket of the wrong kind, text that ends too early and text that does
	// not start with a bracket.
	const open_case cases[] = {
		{"{}", 2},
		{"[]x", 2},
		{R"({"a":"}"} tail)", 9},
		{R"(["\\",{"]":[]}])", 15},
		{R"(["\"]"])", 7},
		{R"({"a":[1}])", -1},
		{R"([1,2)", -1},
		{R"(["abc)", -1},
		{"[\"\\", -1},
		{"x[]", -1},
		{"", -1},
	};

	for (const open_case& c : cases)
	{
		SCOPED_TRACE(c.text);
		orv_json_span span;

		if (-1 == c.expected_length)
		{
			EXPECT_EQ(FAIL, orv_json_open_span(c.text, span));
			EXPECT_EQ("Can't open JSON object or array \"" + std::string(c.text).substr(0, 64) + "\"",
					orv_json_last_error());
			continue;
		}
		ASSERT_EQ(SUCCEED, orv_json_open_span(c.text, span));
		EXPECT_EQ(c.text, span.start);
		// The last character of the span lies at its length minus 1.
		EXPECT_EQ(c.text + c.expected_length - 1, span.end);
	}
}

TEST(JsonFindPair, NameBufferHolds2047Bytes)
{
	// One place in the name buffer goes to the NUL, so this is the longest name that can be held;
	// the next one is a single byte longer.
	const std::string fits(ORV_JSON_NAME_SIZE - 1, 'n');
	const std::string too_long(ORV_JSON_NAME_SIZE, 'n');
	const std::string text = "{\"" + too_long + "\":1,\"" + fits + "\":2}";
	orv_json_span span;
	char buf[8];

	ASSERT_EQ(SUCCEED, orv_json_parse_text(text.c_str(), span));
	// A name that does not fit ends the search.
	EXPECT_EQ(FAIL, orv_json_get_value(span, fits.c_str(), buf, sizeof(buf)));
	// The name makes the message longer than its own buffer, so the expected text is cut to the
	// buffer size less the NUL.
	EXPECT_EQ(("Can't find pair with name \"" + fits + "\"").substr(0, ORV_JSON_ERROR_SIZE - 1), orv_json_last_error());

	// With the order turned round the wanted pair is met before the oversized name, so the search
	// succeeds.
	const std::string reversed = "{\"" + fits + "\":2,\"" + too_long + "\":1}";

	ASSERT_EQ(SUCCEED, orv_json_parse_text(reversed.c_str(), span));
	ASSERT_EQ(SUCCEED, orv_json_get_value(span, fits.c_str(), buf, sizeof(buf)));
	EXPECT_STREQ("2", buf);
}

TEST(JsonValueType, DecidesByFirstCharacter)
{
	struct type_case
	{
		const char* text;
		orv_json_type type;
	};
	// One character decides except for null, where the shortened "nul" is unknown. The booleans
	// are unknown too, and so is "+1", since a JSON number starts with a digit or a minus.
	const type_case cases[] = {
		{"\"x\"", orv_json_type::string}, {"-1", orv_json_type::number}, {"0", orv_json_type::number},
		{"9", orv_json_type::number},     {"[]", orv_json_type::array},  {"{}", orv_json_type::object},
		{"null", orv_json_type::null},    {"nul", orv_json_type::unknown}, {"true", orv_json_type::unknown},
		{"false", orv_json_type::unknown}, {"", orv_json_type::unknown}, {"+1", orv_json_type::unknown},
	};

	for (const type_case& c : cases)
	{
		SCOPED_TRACE(c.text);
		EXPECT_EQ(c.type, orv_json_value_type(c.text));
		if (orv_json_type::unknown == c.type)
		{
			EXPECT_EQ("Invalid type of JSON value \"" + std::string(c.text) + "\"", orv_json_last_error());
		}
	}
}
}  // namespace
