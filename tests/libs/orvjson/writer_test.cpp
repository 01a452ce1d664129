/*
 * Drives orv_json_writer through its put and close calls and compares the finished text byte for
 * byte with a literal, with the output of a byte-by-byte escaper, or with a second writer that was
 * fed the same content by another route. A writer goes through init before its first put. The text
 * is then read through text_of, which also checks the stored size against the terminating NUL.
 * Besides the text, the tests pin down the bookkeeping that callers can see: offset, level,
 * status, capacity, and whether the buffer is the built-in area or a heap block. Sizes are derived
 * from ORV_JSON_STAT_BUF_LEN, so the boundary cases move along with that constant.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
// Needs a writer with a live buffer: after orv_json_writer_free the buffer is null and strlen must
// not see it.
std::string text_of(const orv_json_writer& j)
{
	// Catches a missing or misplaced terminator as well as a stray NUL inside the text, either of
	// which would make strlen differ from size.
	EXPECT_EQ(j.size, strlen(j.buffer));
	return std::string(j.buffer, j.size);
}

// One row of the table below. build gets a writer that is already initialised and holds "{}", so
// expected includes the outer braces even though no step writes them.
struct writer_case
{
	const char* what;
	std::function<void(orv_json_writer&)> build;
	std::string expected;
};

TEST(JsonWriter, BuildsCompactTextByteForByte)
{
	using k = orv_json_kind;
	const writer_case cases[] = {
		{"untouched", [](orv_json_writer&) {}, "{}"},
		{"text pair", [](orv_json_writer& j) { orv_json_put_value(j, "a", "b", k::text); }, R"({"a":"b"})"},
		{"number pair", [](orv_json_writer& j) { orv_json_put_value(j, "n", "-1.5e3", k::number); }, R"({"n":-1.5e3})"},
		{"absent text is null", [](orv_json_writer& j) { orv_json_put_value(j, "name", nullptr, k::text); },
				R"({"name":null})"},
		{"absent number is null", [](orv_json_writer& j) { orv_json_put_value(j, "n", nullptr, k::number); },
				R"({"n":null})"},
		{"empty text", [](orv_json_writer& j) { orv_json_put_value(j, "e", "", k::text); }, R"({"e":""})"},
		{"unsigned 64-bit",
				[](orv_json_writer& j) {
					orv_json_put_uint64(j, "zero", 0);
					orv_json_put_uint64(j, "ten", 10);
					// The largest value has 20 digits, the longest an unsigned 64-bit number can
					// need.
					orv_json_put_uint64(j, "max", UINT64_MAX);
				},
				R"({"zero":0,"ten":10,"max":18446744073709551615})"},
		{"discovery list",
				[](orv_json_writer& j) {
					orv_json_put_array(j, "data");
					// Elements of an array take a null name, so only the bare object is written.
					orv_json_put_object(j, nullptr);
					orv_json_put_value(j, "{#FSNAME}", "C:", k::text);
					// The kind decides about quotes, not the content: "0" given as a number comes
					// out as a bare 0, while "C:" above is quoted.
					orv_json_put_value(j, "{#CPU.NUMBER}", "0", k::number);
					orv_json_close_level(j);
					orv_json_close_level(j);
				},
				R"({"data":[{"{#FSNAME}":"C:","{#CPU.NUMBER}":0}]})"},
		{"empty containers then a pair",
				[](orv_json_writer& j) {
					orv_json_put_object(j, "o");
					// Closing an empty container must still leave the writer expecting a comma, or
					// "a" would follow "{}" without one.
					orv_json_close_level(j);
					orv_json_put_array(j, "a");
					orv_json_close_level(j);
					orv_json_put_value(j, "b", "1", k::number);
				},
				R"({"o":{},"a":[],"b":1})"},
		{"unnamed values in an array",
				[](orv_json_writer& j) {
					orv_json_put_array(j, "a");
					orv_json_put_value(j, nullptr, "x", k::text);
					orv_json_put_value(j, nullptr, "1", k::number);
					// The two nulls mean different things: a null name leaves out the name and its
					// colon, a null value writes the literal null.
					orv_json_put_value(j, nullptr, nullptr, k::text);
					orv_json_put_uint64(j, nullptr, 7);
				},
				R"({"a":["x",1,null,7]})"},
		{"nested arrays",
				[](orv_json_writer& j) {
					orv_json_put_array(j, "a");
					orv_json_put_array(j, nullptr);
					orv_json_close_level(j);
					orv_json_put_array(j, nullptr);
					// Three arrays are still open here: "a", its second element and the array
					// inside that. The expected text has all of them closed.
					orv_json_put_array(j, nullptr);
				},
				R"({"a":[[],[[]]]})"},
		{"open containers are already closed in the text",
				[](orv_json_writer& j) {
					orv_json_put_value(j, "request", "agent data", k::text);
					orv_json_put_array(j, "data");
					orv_json_put_object(j, nullptr);
					orv_json_put_value(j, "host", "h", k::text);
				},
				R"({"request":"agent data","data":[{"host":"h"}]})"},
		{"pairs after the array go to the top level",
				[](orv_json_writer& j) {
					orv_json_put_array(j, "data");
					orv_json_put_object(j, nullptr);
					orv_json_put_uint64(j, "clock", 1);
					orv_json_close_level(j);
					orv_json_put_object(j, nullptr);
					orv_json_close_level(j);
					// The first two closes end the two objects and this one ends the array. With
					// one close fewer, the second "clock" would land inside "data" instead of
					// beside it.
					orv_json_close_level(j);
					orv_json_put_uint64(j, "clock", 2);
					orv_json_put_uint64(j, "ns", 3);
				},
				R"({"data":[{"clock":1},{}],"clock":2,"ns":3})"},
		{"escapes in a value",
				[](orv_json_writer& j) { orv_json_put_value(j, "v", "\t\"\\\x01\xe9/", k::text); },
				"{\"v\":\"\\t\\\"\\\\\\u0001\xe9/\"}"},
		{"escapes in a name",
				[](orv_json_writer& j) { orv_json_put_value(j, "a\"b\\c\n", "1", k::number); },
				R"({"a\"b\\c\n":1})"},
		{"every control character, DEL and high bytes",
				[](orv_json_writer& j) {
					std::string all;
					// Starts at 1 because the value is passed as a C string and a zero byte would
					// end it at once.
					for (int c = 1; c < 0x20; c++)
						all += static_cast<char>(c);
					all += "\x7f\x80\xc3\xa9\xff";
					orv_json_put_value(j, "c", all.c_str(), k::text);
				},
				std::string(R"({"c":")") +
						R"(\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
						R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
						"\x7f\x80\xc3\xa9\xff\"}"},
		{"number kind is written as given",
				[](orv_json_writer& j) { orv_json_put_value(j, "raw", "\"x\"", k::number); }, R"({"raw":"x"})"},
	};

	for (const writer_case& c : cases)
	{
		SCOPED_TRACE(c.what);
		orv_json_writer j;

		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
		c.build(j);
		EXPECT_EQ(c.expected, text_of(j));
		orv_json_writer_free(j);
	}
}

// One byte as JSON text wants it inside quotes.
std::string expected_escape(unsigned char c)
{
	switch (c)
	{
		case '"':
			return "\\\"";
		case '\\':
			return "\\\\";
		case '\n':
			return "\\n";
		case '\t':
			return "\\t";
	}

	if (c < 0x20)
	{
		char text[8];
		snprintf(text, sizeof(text), "\\u%04x", c);
		return text;
	}

	return std::string(1, static_cast<char>(c));
}

// Long text is looked at several bytes at a time: a byte that needs an escape
// is found at every position, and bytes next to those that need one are not
// taken for them.
TEST(JsonWriter, EscapesFoundAtEveryPosition)
{
	// Chosen around the limits of what needs an escape: 0x1f and 0x20 on either side of the
	// control range, 0x21 and '#' on either side of the quote (0x22), '[' and ']' on either side
	// of the backslash (0x5c), and 0x80 and 0xff with the top bit set.
	const unsigned char bytes[] = {'"', '\\', '\n', '\t', 0x01, 0x1f, 0x20, 0x21, '#', '[', ']', 0x7f, 0x80, 0xff};

	// Lengths up to 20 put the special byte in a first, second and partial third group of eight,
	// and at both ends of the text.
	for (size_t length = 1; length <= 20; length++)
	{
		for (size_t at = 0; at < length; at++)
		{
			for (unsigned char c : bytes)
			{
				std::string text(length, 'a'), escaped;

				text[at] = static_cast<char>(c);

				for (unsigned char t : text)
					escaped += expected_escape(t);

				SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(c) << " at " << at);
				orv_json_writer j;

				orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
				// The same text serves as name and as value, so both are checked at each position.
				orv_json_put_value(j, text.c_str(), text.c_str(), orv_json_kind::text);
				EXPECT_EQ("{\"" + escaped + "\":\"" + escaped + "\"}", text_of(j));
				orv_json_writer_free(j);
			}
		}
	}
}

// Follows offset, level and status through one array. offset is where the next element goes, which
// lies before the closing brackets already in the text, so it is smaller than size while anything
// is open.
TEST(JsonWriter, InitialStateAndBookkeeping)
{
	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	EXPECT_EQ(j.builtin, j.buffer);
	EXPECT_EQ(ORV_JSON_STAT_BUF_LEN, j.allocated);
	EXPECT_EQ(1u, j.offset);
	EXPECT_EQ(1, j.level);
	EXPECT_EQ(orv_json_status::empty, j.status);

	orv_json_put_array(j, "data");
	EXPECT_EQ(9u, j.offset);  // just after '[' of {"data":[
	EXPECT_EQ(2, j.level);
	EXPECT_EQ(orv_json_status::empty, j.status);

	// The single digit moves the offset from 9 to 10, and status turns from empty to comma because
	// a following element now needs a separator.
	orv_json_put_value(j, nullptr, "1", orv_json_kind::number);
	EXPECT_EQ(10u, j.offset);
	EXPECT_EQ(orv_json_status::comma, j.status);

	// Closing writes no new bracket into the text; the offset steps over the ']' that is already
	// there, from 10 to 11.
	ASSERT_EQ(SUCCEED, orv_json_close_level(j));
	EXPECT_EQ(11u, j.offset);
	EXPECT_EQ(1, j.level);
	EXPECT_EQ(orv_json_status::comma, j.status);
}

// The refusal is tried on a fresh writer and again after a nested object has been closed, since
// level must come back to exactly 1 for the second close to fail.
TEST(JsonWriter, ClosingTheTopLevelFailsAndChangesNothing)
{
	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	EXPECT_EQ(FAIL, orv_json_close_level(j));
	EXPECT_STREQ("cannot close top level object", orv_json_last_error());
	EXPECT_EQ("{}", text_of(j));
	EXPECT_EQ(1, j.level);

	orv_json_put_object(j, "o");
	EXPECT_EQ(SUCCEED, orv_json_close_level(j));
	EXPECT_EQ(FAIL, orv_json_close_level(j));
	// A refused close must leave the writer usable: this pair still gets its comma and lands in
	// the top-level object.
	orv_json_put_value(j, "x", "y", orv_json_kind::text);
	EXPECT_EQ(R"({"o":{},"x":"y"})", text_of(j));
}

TEST(JsonWriter, StaysInBuiltInAreaWhileTextAndNulFit)
{
	orv_json_writer j;

	// {"v":"<k bytes>"} is 8 + k bytes long.
	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	// The largest value that fits: with k equal to the area size less 9, the text is one byte
	// shorter than the area and the NUL takes that last byte.
	const std::string fits(ORV_JSON_STAT_BUF_LEN - 1 - 8, 'x');
	orv_json_put_value(j, "v", fits.c_str(), orv_json_kind::text);
	EXPECT_EQ(ORV_JSON_STAT_BUF_LEN - 1, j.size);
	EXPECT_EQ(j.builtin, j.buffer);
	EXPECT_EQ(ORV_JSON_STAT_BUF_LEN, j.allocated);

	orv_json_writer_reset(j);
	// One byte more than before: the text alone now fills the area, its NUL has no place, and the
	// capacity must double.
	const std::string over(ORV_JSON_STAT_BUF_LEN - 8, 'x');
	orv_json_put_value(j, "v", over.c_str(), orv_json_kind::text);
	EXPECT_NE(j.builtin, j.buffer);
	EXPECT_EQ(2 * ORV_JSON_STAT_BUF_LEN, j.allocated);
	EXPECT_EQ(R"({"v":")" + over + R"("})", text_of(j));
}

TEST(JsonWriter, GrowthKeepsEarlierContent)
{
	orv_json_writer j;
	std::string expected = R"({"request":"sender data","data":[)";
	// Zero means that no capacity has been seen yet. The first round only records one, and it
	// counts as a move too, so more than three moves means at least three real doublings.
	size_t last_capacity = 0;
	int moves = 0;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_value(j, "request", "sender data", orv_json_kind::text);
	orv_json_put_array(j, "data");
	for (int i = 0; i < 1000; i++)
	{
		// The quotes in the value, like the control byte in "host", make the written text longer
		// than the input, so growth has to allow for the escaped length.
		const std::string value = "value \"" + std::to_string(i) + "\"";

		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "host", "h\x01", orv_json_kind::text);
		orv_json_put_value(j, "value", value.c_str(), orv_json_kind::text);
		orv_json_put_uint64(j, "clock", 1700000000u + i);
		orv_json_close_level(j);
		expected += (0 == i ? "" : ",");
		expected += R"({"host":"h\u0001","value":"value \")" + std::to_string(i) +
				R"(\"","clock":)" + std::to_string(1700000000u + i) + "}";
		// Looked at once per round, so the doubling check relies on one short object never forcing
		// two doublings.
		if (j.allocated != last_capacity)
		{
			// Capacity only ever doubles from the built-in size.
			if (0 != last_capacity)
			{
				EXPECT_EQ(2 * last_capacity, j.allocated);
			}
			last_capacity = j.allocated;
			moves++;
		}
	}
	orv_json_close_level(j);
	orv_json_put_uint64(j, "ns", 5);
	expected += R"(],"ns":5})";

	EXPECT_GT(moves, 3);
	EXPECT_EQ(expected, text_of(j));
	// The extra byte is the terminating NUL, which the capacity has to cover as well.
	EXPECT_LE(expected.size() + 1, j.allocated);
}

TEST(JsonWriter, LargeInitialSizeGetsExactHeapBlock)
{
	orv_json_writer j;

	// A requested size beyond the built-in area is taken as it is: 5000 stays 5000 and is not
	// rounded up to a doubled built-in size.
	orv_json_writer_init(j, 5000);
	EXPECT_NE(j.builtin, j.buffer);
	EXPECT_EQ(5000u, j.allocated);
	EXPECT_EQ("{}", text_of(j));
}

TEST(JsonWriter, ResetKeepsBufferAndStartsOver)
{
	orv_json_writer j;
	const std::string big(10000, 'b');

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(j, "data");
	orv_json_put_value(j, nullptr, big.c_str(), orv_json_kind::text);
	// Remembered after the long value has forced growth, to show that reset gives back neither the
	// block nor its capacity.
	const char* heap = j.buffer;
	const size_t capacity = j.allocated;

	orv_json_writer_reset(j);
	EXPECT_EQ("{}", text_of(j));
	EXPECT_EQ(heap, j.buffer);
	EXPECT_EQ(capacity, j.allocated);
	EXPECT_EQ(1, j.level);
	// The array was still open when the writer was reset. A failing close shows that its level was
	// dropped along with the text.
	EXPECT_EQ(FAIL, orv_json_close_level(j));

	orv_json_put_value(j, "request", "sender data", orv_json_kind::text);
	EXPECT_EQ(R"({"request":"sender data"})", text_of(j));

	orv_json_writer_free(j);
	EXPECT_EQ(nullptr, j.buffer);
	orv_json_writer_free(j);  // a second release is harmless
}

TEST(JsonWriter, ReinitAfterHeapUseStartsInBuiltInArea)
{
	orv_json_writer j;
	const std::string big(10000, 'b');

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_value(j, "v", big.c_str(), orv_json_kind::text);
	ASSERT_NE(j.builtin, j.buffer);

	// Init on a used writer differs from reset: reset keeps the heap buffer, while init goes back
	// to the built-in area.
	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	EXPECT_EQ(j.builtin, j.buffer);
	EXPECT_EQ("{}", text_of(j));
}
}  // namespace

// An object written in one step reads exactly as the same object written
// element by element, wherever it goes.
TEST(JsonWriter, TextObjectInOneStepMatchesElementByElement)
{
	using pairs_t = std::vector<orv_json_text_pair>;
	// Declared before the table and left unchanged, because a pair below holds a pointer into it.
	std::string long_text(300, 'x');
	// Nine pairs with only two different names, "even" five times and "odd" four times. Repeated
	// names are written out each time, not merged.
	pairs_t many;

	for (int i = 0; i < 9; i++)
		many.push_back({i % 2 ? "odd" : "even", "v"});

	const struct
	{
		const char* what;
		// Decides whether the object has to begin with a comma.
		bool after_another;  // an element before it in the same array
		const char* name;
		pairs_t pairs;
	} cases[] = {
		{"a value of the sender", false, nullptr, {{"host", "web-1"}, {"key", "k[a,b]"}, {"value", "1.5"}}},
		{"after another element", true, nullptr, {{"host", "h"}, {"key", "k"}, {"value", ""}}},
		{"named", false, "obj", {{"a", "b"}}},
		{"no pairs", true, nullptr, {}},
		{"null value", false, nullptr, {{"n", nullptr}, {"t", "x"}}},
		{"escapes everywhere", true, "na\"me", {{"a\\b", "\t\"\\\x01\xe9"}, {"k\n", "line\nbreak"}}},
		{"long text", false, nullptr, {{"value", long_text.c_str()}}},
		{"more pairs than at once", true, nullptr, many},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		orv_json_writer at_once, by_element;

		// Both writers start from the same state, so a difference in the text can only come from
		// how the object was written.
		for (orv_json_writer* j : {&at_once, &by_element})
		{
			orv_json_writer_init(*j, ORV_JSON_STAT_BUF_LEN);
			orv_json_put_array(*j, "data");
			if (c.after_another)
				orv_json_put_value(*j, nullptr, "1", orv_json_kind::number);
		}

		orv_json_put_text_object(at_once, c.name, c.pairs);
		orv_json_put_object(by_element, c.name);
		for (const orv_json_text_pair& pair : c.pairs)
			orv_json_put_value(by_element, pair.name, pair.value, orv_json_kind::text);
		orv_json_close_level(by_element);

		// The level and position are the same too: what comes next lands alike.
		for (orv_json_writer* j : {&at_once, &by_element})
			orv_json_put_value(*j, nullptr, "end", orv_json_kind::text);

		EXPECT_EQ(text_of(by_element), text_of(at_once));
		// Equal text does not prove equal nesting, since open containers already look closed in
		// the text; the level is therefore compared separately.
		EXPECT_EQ(by_element.level, at_once.level);
	}

	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_array(j, "data");
	// Checked against a literal as well, because comparing two writers would not notice a mistake
	// that both of them make.
	orv_json_put_text_object(j, nullptr, cases[0].pairs);
	EXPECT_EQ(R"({"data":[{"host":"web-1","key":"k[a,b]","value":"1.5"}]})", text_of(j));
}

// A value given as a view into a longer text is written as the view's bytes
// only, up to its first NUL, escaped as any text: long runs without an
// escape and escapes at every place of an eight-byte word alike.
TEST(JsonWriter, TextObjectValueViews)
{
	const std::string plain_run = "abcdefghijklmnopqrstuvwxyz0123456789";
	// The string with a NUL inside is built with its length given; from the bare literal it would
	// be just "ab".
	std::vector<std::string> texts = {plain_run, std::string("ab\0cd", 5), "", "\x1f" + plain_run};

	// Seventeen positions cover two eight-byte words and the first byte of a third.
	for (size_t at = 0; at < 17; at++)
	{
		// 0x7f is in the list as a byte that must not be escaped.
		for (const char special : {'"', '\\', '\n', '\x01', '\x7f'})
		{
			std::string text = plain_run.substr(0, 17);

			text[at] = special;
			texts.push_back(text);
		}
	}

	for (const std::string& text : texts)
	{
		for (size_t length = 0; length <= text.size(); length++)
		{
			// The bytes after the view begin with a quote and include a backslash, so reading
			// beyond the given length shows up in the output.
			const std::string longer = text + "\"tail\\ that is not written";
			const orv_json_text_pair pairs[] = {{"value", longer.c_str(), length}};
			// Holds just the bytes of the view. Passing it on as a C string stops at the first
			// NUL, which is the same rule a view follows: of "ab\0cd" at length 5, both sides
			// write "ab".
			const std::string cut = text.substr(0, length);
			orv_json_writer by_view, by_text;

			orv_json_writer_init(by_view, ORV_JSON_STAT_BUF_LEN);
			orv_json_writer_init(by_text, ORV_JSON_STAT_BUF_LEN);
			orv_json_put_text_object(by_view, nullptr, pairs);
			orv_json_put_object(by_text, nullptr);
			orv_json_put_value(by_text, "value", cut.c_str(), orv_json_kind::text);
			orv_json_close_level(by_text);

			ASSERT_EQ(text_of(by_text), text_of(by_view)) << "length " << length << " of \"" << text << "\"";
		}
	}

	// The first NUL ends a view's text.
	const orv_json_text_pair with_nul[] = {{"v", "ab\0cd", 5}};
	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_json_put_text_object(j, nullptr, with_nul);
	// The object has no name, so its braces stand directly inside the outer pair.
	EXPECT_EQ(R"({{"v":"ab"}})", text_of(j));
}

// One byte escaped the plain way, one byte at a time: the reference the
// writer's word-at-a-time copying must match byte for byte.
std::string reference_escape(std::string_view text)
{
	std::string out;

	for (unsigned char c : text)
	{
		if ('\0' == c)
			break;  // a text ends at its first NUL

		switch (c)
		{
			case '"':
				out += "\\\"";
				continue;
			case '\\':
				out += "\\\\";
				continue;
			case '\b':
				out += "\\b";
				continue;
			case '\f':
				out += "\\f";
				continue;
			case '\n':
				out += "\\n";
				continue;
			case '\r':
				out += "\\r";
				continue;
			case '\t':
				out += "\\t";
				continue;
		}

		// Takes the control characters that have no short form. Everything else, invalid UTF-8
		// included, is copied unchanged.
		if (c < 0x20)
		{
			char hex[8];

			snprintf(hex, sizeof(hex), "\\u%04x", c);
			out += hex;
		}
		else
			out += static_cast<char>(c);
	}

	return out;
}

// Every byte value alone, in runs and next to plain runs of every length up
// to a few words, UTF-8 of every width, invalid sequences and long texts:
// written as a value, a name and a view of a text object, into a writer with
// room to spare and into one that must grow for it, each matches the
// reference.
TEST(JsonWriter, EscapingMatchesByteByByteReference)
{
	// The entries built with an explicit length carry a NUL at different places, some with a quote
	// near it; nothing from the NUL onwards may appear in the output.
	std::vector<std::string> texts = {"", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac 10", "\xf0\x9f\x98\x80!",
			"\xc3", "\xe2\x82", "\x80\xbf\xfe\xff", "\xed\xa0\x80", "\xc0\xaf", std::string(1000, 'x'),
			std::string(999, 'y') + "\"", std::string(64, '\x1f'), std::string("ab\0\"cd", 6),
			std::string("a\0bcdefghijklmnopq", 18), std::string("abcdefghi\0jklmnopq", 19),
			std::string("abc\r\0defghijklmnop", 19), std::string("\"\0abcdefghijklmnop", 18)};

	// The counter is an int because an unsigned char could never reach 256. Zero is included:
	// texts starting with it must come out empty.
	for (int c = 0; c < 256; c++)
	{
		const char byte = static_cast<char>(c);

		texts.push_back(std::string(1, byte));
		texts.push_back(std::string(9, byte));
		texts.push_back(std::string(17, byte) + "0123456789abcdef");

		// Takes the runs 0, 3, 6, 9, 12 and 15, which places the byte at different offsets within
		// a word. The first text is 18 bytes long in every case.
		for (size_t run = 0; run <= 17; run += 3)
		{
			texts.push_back(std::string(run, 'p') + byte + std::string(17 - run, 'q'));
			texts.push_back(std::string(run, 'p') + byte + "\xc3\xa9" + byte);
		}
	}

	for (const std::string& text : texts)
	{
		const std::string escaped = reference_escape(text);
		// Sized so that the pair "f" and the empty array "a" just fill the built-in area: 16 less
		// than the area, plus 8 for the pair and braces, plus 7 for ,"a":[] and 1 for the NUL. The
		// first value put into the array then has to grow the buffer.
		const std::string filler(ORV_JSON_STAT_BUF_LEN - 16, 'f');

		SCOPED_TRACE(testing::Message() << "text of " << text.size() << " bytes: \"" << escaped << "\"");

		// Nothing before it, and a writer nearly full before it.
		for (const bool full : {false, true})
		{
			orv_json_writer j;
			std::string before;

			orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);

			if (full)
			{
				orv_json_put_value(j, "f", filler.c_str(), orv_json_kind::text);
				before = "\"f\":\"" + filler + "\",";
			}

			orv_json_put_array(j, "a");
			orv_json_put_value(j, nullptr, text.data(), orv_json_kind::text);
			orv_json_close_level(j);
			// For the empty text this is an empty name, which is still written as "", unlike a
			// null name.
			orv_json_put_value(j, text.c_str(), "v", orv_json_kind::text);

			const std::string longer = text + "\"\\ past the view";
			// The first pair tests the text as a view cut out of a longer string, the second as a
			// name whose null value becomes null.
			const orv_json_text_pair pairs[] = {{"k", longer.data(), text.size()}, {text.c_str(), nullptr}};

			orv_json_put_text_object(j, "o", pairs);
			EXPECT_EQ("{" + before + "\"a\":[\"" + escaped + "\"],\"" + escaped + "\":\"v\",\"o\":{\"k\":\"" +
					escaped + "\",\"" + escaped + "\":null}}", text_of(j)) << (full ? "nearly full" : "empty");
		}

		// A view that ends the built-in area exactly or nearly: the writer
		// has no room to spare past the escaped text.
		const std::string longer = text + "\"\\ past the view";
		const orv_json_text_pair view[] = {{"k", longer.data(), text.size()}};
		const std::string object = "{\"k\":\"" + escaped + "\"}";

		// The 10 counts the nine bytes around filler and object plus the NUL. The bound keeps the
		// filler at least one byte long; otherwise the unsigned subtraction below would wrap.
		// Texts too long for the built-in area skip the loop.
		for (size_t slack = 0; slack < 16 && object.size() + slack + 10 < ORV_JSON_STAT_BUF_LEN; slack++)
		{
			// {"f":"<filler>",<object>} and its NUL.
			const std::string fill(ORV_JSON_STAT_BUF_LEN - 10 - object.size() - slack, 'f');
			orv_json_writer j;

			orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
			orv_json_put_value(j, "f", fill.c_str(), orv_json_kind::text);
			orv_json_put_text_object(j, nullptr, view);
			EXPECT_EQ("{\"f\":\"" + fill + "\"," + object + "}", text_of(j)) << "slack " << slack;
			// At slack 0 the text and its NUL take up the whole area. For the text "a" the object
			// is 9 bytes and the filler is the area size less 19. Even then the writer must not
			// move to the heap.
			EXPECT_EQ(j.builtin, j.buffer) << "slack " << slack;
		}
	}
}
