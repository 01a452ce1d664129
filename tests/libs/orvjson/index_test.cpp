// A parsed text's spans carry the index of where its containers end; spans
// made by hand have none and scan. Both must tell exactly the same things
// about the same text: every element, every pair looked up, every container
// opened, from every position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
// Appends the parts to out.
template <class... part>
void put(std::string& out, const part&... parts)
{
	(out.append(parts), ...);
}

std::string offset(const char* text, const char* at)
{
	return std::to_string(at - text);
}

// An object of 70 pairs p0..p69, some holding containers: more pairs than
// a lookup keeps at hand, so they are walked each time.
std::string wide_object()
{
	std::string text = "{";

	for (int i = 0; i < 70; i++)
	{
		text += (0 == i ? "\"p" : ",\"p") + std::to_string(i) + "\":";
		text += 0 == i % 7 ? R"({"x":[)" + std::to_string(i) + "]}" : std::to_string(i);
	}
	return text + R"(,"p64":"second"})";
}

std::string deep_nesting()
{
	return R"({"a":)" + std::string(60, '[') + R"({"b":"]"})" + std::string(60, ']') + R"(,"c":1})";
}

const std::vector<std::string>& documents()
{
	static const std::vector<std::string> texts = {
		R"({ "response" : "success",
	"data":[{"key":"a","delay":30},{"key":"b[\"x]\",{y}\"]","delay":"60"},5, [1,2] ],
	"empty":{},"blank":[ ],"spaces":{ },"info":null,"flag":true,"neg":-2.5e1,
	"nested":{"inner":{"deep":[1,[2,3],{"k":"v"}]}},"dup":1,"dup":2,
	"a\"b":"quote","\u00e9":"e-acute"})",
		R"({"data":[{"key":"a","delay":1},{"key":"b","key":"c"},[],[[]],{}],)"
		R"("regexp":[{"name":"x[","expression":"{\"}"},{"name":"\\\\"}]})",
		"  {  \"a\" : [ 1 , { \"b\" : [ ] } , \"]\" ] ,\n\t\"c\" : { } , \"x\" : [ { } ] }  ",
		R"({"a\"b":{"x":1},"\u0061":[2],"a":3,"key":{"a":{"a":{}}}})",
		wide_object(),
		deep_nesting(),
		"{}",
	};

	return texts;
}

const char* const names[] = {"a", "b", "c", "x", "k", "key", "dup", "data", "name", "a\"b", "\xc3\xa9", "p0", "p63",
		"p64", "p69", "missing"};

// Everything a walk learns from a span, as text: its elements with their
// types and scalar values, the lookups of every name (objects only), and the
// same for each nested container, opened the way the span's kind allows.
void describe(const char* text, const orv_json_span& span, bool indexed, std::string& out)
{
	put(out, "span ", offset(text, span.start), "-", offset(text, span.end), ":");
	for (const char* p = orv_json_next_element(span, nullptr); nullptr != p; p = orv_json_next_element(span, p))
	{
		put(out, " @", offset(text, p));

		const orv_json_type type = orv_json_value_type(p);

		put(out, "/", std::to_string(static_cast<int>(type)));
		if (orv_json_type::object == type || orv_json_type::array == type)
		{
			orv_json_span inner;
			const int opened = indexed ? orv_json_open_span(span, p, inner) : orv_json_open_span(p, inner);

			ASSERT_EQ(SUCCEED, opened) << orv_json_last_error();
			if (indexed)
			{
				EXPECT_EQ(span.index, inner.index);
			}
			out += "{";
			describe(text, inner, indexed, out);
			out += "}";
		}
	}

	if ('{' != *span.start)
		return;
	for (const char* name : names)
	{
		char buf[64];
		const char* value = orv_json_find_pair(span, name);

		put(out, " [", name, "]=");
		if (nullptr == value)
			out += orv_json_last_error();
		else if (SUCCEED == orv_json_get_value(span, name, buf, sizeof(buf)))
			put(out, offset(text, value), "'", buf, "'");
		else
			put(out, offset(text, value));

		orv_json_span inner;

		if (SUCCEED == orv_json_span_by_name(span, name, inner))
			put(out, "<", offset(text, inner.start), "-", offset(text, inner.end), ">");
		else
			put(out, "<", orv_json_last_error(), ">");
	}
}

TEST(JsonIndex, ParsedAndHandMadeSpansWalkAlike)
{
	for (const std::string& document : documents())
	{
		SCOPED_TRACE(document);

		const char* text = document.c_str();
		orv_json_span parsed;

		ASSERT_EQ(SUCCEED, orv_json_parse_text(text, parsed));
		// Otherwise both walks below would take the same way.
		ASSERT_NE(nullptr, parsed.index);

		const orv_json_span by_hand(parsed.start, parsed.end);
		std::string with_index, without;

		describe(text, parsed, true, with_index);
		describe(text, by_hand, false, without);
		EXPECT_EQ(without, with_index);
	}
}

TEST(JsonIndex, EveryPositionStepsAndOpensAlike)
{
	// Also positions that are no element: inside strings, at brackets that
	// are string content, at closing brackets, in whitespace.
	for (const std::string& document : documents())
	{
		SCOPED_TRACE(document);

		const char* text = document.c_str();
		orv_json_span parsed;

		ASSERT_EQ(SUCCEED, orv_json_parse_text(text, parsed));

		const orv_json_span by_hand(parsed.start, parsed.end);

		for (const char* p = parsed.start; p <= parsed.end; p++)
		{
			SCOPED_TRACE(p - text);
			EXPECT_EQ(orv_json_next_element(by_hand, p), orv_json_next_element(parsed, p));

			if ('{' != *p && '[' != *p)
				continue;

			orv_json_span scanned, looked_up;
			const int scanned_result = orv_json_open_span(p, scanned);
			const std::string scanned_error = orv_json_last_error();

			ASSERT_EQ(scanned_result, orv_json_open_span(parsed, p, looked_up));
			if (SUCCEED != scanned_result)
			{
				EXPECT_EQ(scanned_error, orv_json_last_error());
				continue;
			}
			EXPECT_EQ(scanned.start, looked_up.start);
			EXPECT_EQ(scanned.end, looked_up.end);
			EXPECT_EQ(nullptr, scanned.index);
		}
	}
}

TEST(JsonIndex, SpansWithoutIndexStillWork)
{
	const char text[] = R"({"data":[{"key":"a","delay":30},{"key":"b","delay":"60"}],"regexp":[]})";
	orv_json_span parsed, root(text, text + sizeof(text) - 2), data, element;
	char buf[16];

	// A span reused from an indexed text loses that index when opened anew.
	ASSERT_EQ(SUCCEED, orv_json_parse_text(text, parsed));
	ASSERT_EQ(SUCCEED, orv_json_open_span(parsed, strchr(text, '['), data));
	ASSERT_NE(nullptr, data.index);
	ASSERT_EQ(SUCCEED, orv_json_open_span(strchr(text, '['), data));
	EXPECT_EQ(nullptr, data.index);

	ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "data", data));
	EXPECT_EQ(nullptr, data.index);
	EXPECT_EQ(strchr(text, ']'), data.end);

	const char* second = orv_json_next_element(data, orv_json_next_element(data, nullptr));

	ASSERT_NE(nullptr, second);
	ASSERT_EQ(SUCCEED, orv_json_open_span(data, second, element));
	EXPECT_EQ(nullptr, element.index);
	ASSERT_EQ(SUCCEED, orv_json_get_value(element, "delay", buf, sizeof(buf)));
	EXPECT_STREQ("60", buf);
	EXPECT_EQ(nullptr, orv_json_next_element(data, second));
	EXPECT_STREQ("[]", std::string(orv_json_find_pair(root, "regexp"), 2).c_str());
}

TEST(JsonIndex, LookupsFollowTheObjectAsked)
{
	// Lookups alternate between objects of one text and between two texts
	// parsed from the same place: each answer belongs to the object asked.
	char text[64];
	orv_json_span root, first, second;
	char buf[16];

	strcpy(text, R"({"o":{"a":1,"b":22},"p":{"b":3,"a":4}})");
	ASSERT_EQ(SUCCEED, orv_json_parse_text(text, root));
	ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "o", first));
	ASSERT_EQ(SUCCEED, orv_json_span_by_name(root, "p", second));
	for (const auto& [span, name, expected] : {std::tuple{&first, "b", "22"}, std::tuple{&second, "b", "3"},
				 std::tuple{&first, "a", "1"}, std::tuple{&second, "a", "4"}, std::tuple{&first, "b", "22"}})
	{
		ASSERT_EQ(SUCCEED, orv_json_get_value(*span, name, buf, sizeof(buf)));
		EXPECT_STREQ(expected, buf);
	}

	// The same object's place, its pairs moved by one byte; it is opened
	// without any lookup in between.
	strcpy(text, R"({"o":{"a":11,"b":2},"p":{"b":3,"a":4}})");
	ASSERT_EQ(SUCCEED, orv_json_parse_text(text, root));
	ASSERT_EQ(SUCCEED, orv_json_open_span(root, text + 5, first));
	ASSERT_EQ(SUCCEED, orv_json_get_value(first, "b", buf, sizeof(buf)));
	EXPECT_STREQ("2", buf);
}
}  // namespace
