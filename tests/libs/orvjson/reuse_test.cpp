// Lookups and steps in a text that is rewritten in place: lookups keep what
// they learnt about the last object asked, and a text parsed anew at the same
// address must be read anew, never answered from what was learnt before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
std::string value_of(const orv_json_span& span, const char* name)
{
	char buf[64];

	if (SUCCEED != orv_json_get_value(span, name, buf, sizeof(buf)))
		return "<fail: " + std::string(orv_json_last_error()) + ">";
	return buf;
}

// The buffer is reused for each text, as a receive buffer is.
struct reused_buffer
{
	char text[8192];

	const char* put(const std::string& json)
	{
		EXPECT_LT(json.size(), sizeof(text));
		memcpy(text, json.c_str(), json.size() + 1);
		return text;
	}
};

TEST(JsonReuse, ChangedObjectAtSameAddressIsReadAnew)
{
	// The same length each time; names, order and values change.
	struct
	{
		const char* json;
		const char* delay;
		const char* mtime;
		const char* key_orig;
	} const cases[] = {
		{R"({"key":"abc","delay":30,"mtime":7})", "30", "7", R"(<fail: Can't find pair with name "key_orig">)"},
		{R"({"key":"abc","mtime":8,"delay":31})", "31", "8", R"(<fail: Can't find pair with name "key_orig">)"},
		{R"({"delay":"5","mtime":"9","k":"xy"})", "5", "9", R"(<fail: Can't find pair with name "key_orig">)"},
		{R"({"key_orig":"q","mtime":1,"del":2})", R"(<fail: Can't find pair with name "delay">)", "1", "q"},
		{R"({"key":"a,\"delay\":1","mtime":23})", R"(<fail: Can't find pair with name "delay">)", "23",
				R"(<fail: Can't find pair with name "key_orig">)"},
	};
	reused_buffer buffer;

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.json);

		orv_json_span root;

		ASSERT_EQ(SUCCEED, orv_json_parse_text(buffer.put(c.json), root));
		EXPECT_EQ(c.delay, value_of(root, "delay"));
		EXPECT_EQ(c.mtime, value_of(root, "mtime"));
		EXPECT_EQ(c.key_orig, value_of(root, "key_orig"));
	}
}

TEST(JsonReuse, StepsPastAChangedElementAtSameAddress)
{
	reused_buffer buffer;
	orv_json_span item;

	// The first element is opened; then the text changes so
	// that the same place holds an element of another length. The array's
	// span is made by hand, so that no other lookup comes in between.
	const char* text = buffer.put(R"({"data":[{"a":1,"b":2},{"c":3}]})");
	const char* first = text + 9;
	orv_json_span data{text + 8, strrchr(text, ']')};

	ASSERT_EQ(SUCCEED, orv_json_open_span(first, item));
	EXPECT_EQ(R"({"c":3})", std::string(orv_json_next_element(data, first), 7));

	buffer.put(R"({"data":[{"a":1},{"b":2,"c":3}]})");
	data.end = strrchr(text, ']');

	const char* second = orv_json_next_element(data, first);

	ASSERT_NE(nullptr, second);
	EXPECT_EQ(R"({"b":2,"c":3})", std::string(second, 13));
	EXPECT_EQ(nullptr, orv_json_next_element(data, second));
}

TEST(JsonReuse, ElementRunningPastItsContainerEndsTheWalk)
{
	// A span cut short by the caller: the element reaches past its end, so
	// there is no next element, with the text's index as without it.
	const char text[] = R"({"data":[{"a":[1,2]},{"b":3}]})";
	orv_json_span root, item;

	ASSERT_EQ(SUCCEED, orv_json_parse_text(text, root));

	const char* element = strstr(text, R"({"a")");

	ASSERT_EQ(SUCCEED, orv_json_open_span(element, item));

	orv_json_span cut{strchr(text, '['), strchr(text, ']')};

	EXPECT_EQ(nullptr, orv_json_next_element(cut, element));
	cut.index = root.index;
	EXPECT_EQ(nullptr, orv_json_next_element(cut, element));
}

TEST(JsonReuse, LargeAndSmallObjectsFindTheSamePairs)
{
	// Small and large objects, with the wanted pairs first, last and
	// duplicated.
	for (const size_t filler : {10u, 4000u, 5000u, 20000u})
	{
		SCOPED_TRACE(filler);

		const std::string json =
				R"({"first":1,"pad":")" + std::string(filler, 'x') + R"(","dup":"a","dup":"b","last":[1,{"x":2}]})";
		orv_json_span root, last;

		ASSERT_EQ(SUCCEED, orv_json_parse_text(json.c_str(), root));
		EXPECT_EQ("1", value_of(root, "first"));
		EXPECT_EQ("a", value_of(root, "dup"));
		EXPECT_EQ(R"(<fail: Can't find pair with name "x">)", value_of(root, "x"));
		ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "last", last));
		EXPECT_EQ(R"([1,{"x":2}])", std::string(last.start, static_cast<size_t>(last.end - last.start + 1)));
		EXPECT_EQ(R"(<fail: Can't find pair with name "x">)", value_of(last, "x"));
	}
}
}  // namespace
