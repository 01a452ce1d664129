/*
 * Checks string helpers for stripping, list handling, ASCII case folding, bounded and growing
 * formatting, substring search and byte counting. Tests with many inputs walk a table of rows and
 * stream the input into the failure text, so a failing row can be told apart. Where a helper edits
 * in place, each row works on its own fresh copy, and the strip and upper-case helpers are run on
 * both a std::string and a char buffer. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvcommon.h"

namespace
{
TEST(text, strip_right_and_left)
{
	struct strip_case
	{
		const char* text;
		const char* set;
		const char* right;
		// Expected return value of the right strip: in the first row the tail " \t " goes, so 3.
		size_t removed;
		const char* left;
	};

	// The set is a list of single characters, not a suffix: "\r\n" strips all four bytes of
	// "\r\n\r\n". An empty set strips nothing.
	const strip_case cases[] = {
			{"  abc \t ", " \t", "  abc", 3, "abc \t "},
			{"abc", " ", "abc", 0, "abc"},
			{"   ", " ", "", 3, ""},
			{"", " ", "", 0, ""},
			{"xxaxx", "x", "xxa", 2, "axx"},
			{"abc", "", "abc", 0, "abc"},
			{"a\r\n\r\n", "\r\n", "a", 4, "a\r\n\r\n"},
	};

	for (const strip_case& c : cases)
	{
		std::string s = c.text;
		// The + 1 copies the terminating NUL too, since the char overload gets no length and has
		// to find the end itself.
		std::vector<char> buf(c.text, c.text + std::char_traits<char>::length(c.text) + 1);

		EXPECT_EQ(c.removed, orv_strip_right(s, c.set)) << c.text;
		EXPECT_EQ(c.right, s) << c.text;
		EXPECT_EQ(c.removed, orv_strip_right(buf.data(), c.set)) << c.text;
		EXPECT_STREQ(c.right, buf.data()) << c.text;

		// Both copies were shortened by the right strip, so they are refilled; otherwise the left
		// strip would start from "abc" without its tail.
		s = c.text;
		buf.assign(c.text, c.text + std::char_traits<char>::length(c.text) + 1);
		orv_strip_left(s, c.set);
		orv_strip_left(buf.data(), c.set);
		EXPECT_EQ(c.left, s) << c.text;
		EXPECT_STREQ(c.left, buf.data()) << c.text;
	}
}

TEST(text, tidy_list)
{
	// Blanks go only from the ends of items: "a b" keeps its inner space. Empty items survive, so
	// " , " becomes "," and still holds two of them.
	const std::pair<const char*, const char*> cases[] = {
			{" a , b\t,\tc ", "a,b,c"},
			{"a,,b", "a,,b"},
			{" a b , c d ", "a b,c d"},
			{"  ", ""},
			{"", ""},
			{" , ", ","},
			{"a", "a"},
	};

	for (const auto& [input, tidy] : cases)
	{
		std::string list = input;

		orv_tidy_list(list, ',');
		EXPECT_EQ(tidy, list) << input;
	}

	std::string other = "x ; y";

	orv_tidy_list(other, ';');
	EXPECT_EQ("x;y", other);
}

TEST(text, list_contains_whole_items_only)
{
	struct list_case
	{
		const char* list;
		const char* value;
		int result;
	};

	// A value matches one whole item, so "a,bc" fails although the list starts with that text. An
	// empty value needs an empty item, as in "a,,d"; an empty list counts as one empty item.
	const list_case cases[] = {
			{"a,bc,d", "bc", SUCCEED},
			{"a,bc,d", "a", SUCCEED},
			{"a,bc,d", "d", SUCCEED},
			{"a,bc,d", "b", FAIL},
			{"a,bc,d", "c", FAIL},
			{"a,bc,d", "a,bc", FAIL},
			{"a,bc,d", "", FAIL},
			{"a,,d", "", SUCCEED},
			{"abc", "abc", SUCCEED},
			{"", "", SUCCEED},
			{"", "a", FAIL},
	};

	for (const list_case& c : cases)
		EXPECT_EQ(c.result, orv_list_contains(c.list, c.value, ',')) << c.list << " / " << c.value;
}

TEST(text, find_nocase)
{
	struct find_case
	{
		const char* haystack;
		const char* needle;
		size_t pos;
	};

	constexpr size_t none = std::string_view::npos;
	// "aaab" with "AAB" fails at position 0 on the third byte and must be retried from position 1,
	// not from after the partial match. An empty needle is found at 0, even in an empty text.
	const find_case cases[] = {
			{"Hello World", "WORLD", 6},
			{"Hello World", "o w", 4},
			{"aaab", "AAB", 1},
			{"abc", "", 0},
			{"", "", 0},
			{"", "a", none},
			{"ab", "abc", none},
			{"abc", "abd", none},
			{"[A]", "[a]", 0},
	};

	for (const find_case& c : cases)
		EXPECT_EQ(c.pos, orv_find_nocase(c.haystack, c.needle)) << c.haystack << " / " << c.needle;
}

TEST(text, compare_nocase_n)
{
	EXPECT_EQ(0, orv_compare_nocase_n("ABC", "abd", 2));
	// The expected 0 comes first, so EXPECT_GT(0, x) demands a negative result and EXPECT_LT(0, x)
	// a positive one.
	EXPECT_GT(0, orv_compare_nocase_n("ABC", "abd", 3));
	EXPECT_LT(0, orv_compare_nocase_n("abd", "ABC", 3));
	EXPECT_LT(0, orv_compare_nocase_n("abc", "ab", 3));
	EXPECT_GT(0, orv_compare_nocase_n("ab", "abc", 3));
	EXPECT_EQ(0, orv_compare_nocase_n("abc", "ab", 2));
	// The count may exceed both lengths; the comparison ends at the terminators.
	EXPECT_EQ(0, orv_compare_nocase_n("Same", "sAME", 100));
	EXPECT_EQ(0, orv_compare_nocase_n("x", "y", 0));
	// Only ASCII letters fold; '[' (0x5B) lies between 'Z' and 'a'.
	EXPECT_LT(0, orv_compare_nocase_n("a", "[", 1));
}

TEST(text, to_upper_ascii_only)
{
	std::string s = "abc-Xyz 09 \xc3\xa9";
	// An array rather than a pointer to the literal, because the conversion writes in place. The
	// last two bytes are a UTF-8 letter and must come through unchanged.
	char buf[] = "abc-Xyz 09 \xc3\xa9";

	orv_to_upper(s);
	orv_to_upper(buf);
	EXPECT_EQ("ABC-XYZ 09 \xc3\xa9", s);
	EXPECT_STREQ("ABC-XYZ 09 \xc3\xa9", buf);
}

TEST(text, drop_trailing_zeros)
{
	// Zeros are dropped only after a decimal point, and a point left bare goes with them: "10.000"
	// gives "10" but "100" stays. A number with an exponent is left alone.
	const std::pair<const char*, const char*> cases[] = {
			{"1.500", "1.5"},
			{"10.000", "10"},
			{"-3.140", "-3.14"},
			{"0.0", "0"},
			{"100", "100"},
			{"100.", "100"},
			{"1.05", "1.05"},
			{"1.0e10", "1.0e10"},
			{"2.50E3", "2.50E3"},
	};

	for (const auto& [input, output] : cases)
	{
		std::string number = input;

		orv_drop_trailing_zeros(number);
		EXPECT_EQ(output, number) << input;
	}
}

TEST(format, bounded)
{
	char buf[8];

	// Unlike snprintf(), the result is the length stored, not the length wanted: 7 of the 10
	// digits fit beside the terminator.
	EXPECT_EQ(7u, orv_format_bounded(buf, sizeof(buf), "%s", "0123456789"));
	EXPECT_STREQ("0123456", buf);
	EXPECT_EQ(7u, orv_format_bounded(buf, sizeof(buf), "%d-%s", 12, "abcd"));
	EXPECT_STREQ("12-abcd", buf);
	EXPECT_EQ(3u, orv_format_bounded(buf, sizeof(buf), "%u", 123u));
	EXPECT_STREQ("123", buf);
	EXPECT_EQ(0u, orv_format_bounded(buf, 1, "%s", "abc"));
	EXPECT_STREQ("", buf);

	// A marker byte: with size 0 not even a terminator may be written.
	buf[0] = 'x';
	EXPECT_EQ(0u, orv_format_bounded(buf, 0, "%s", "abc"));
	EXPECT_EQ('x', buf[0]);
}

TEST(format, growing)
{
	// Long enough that the output cannot fit a small fixed buffer.
	std::string long_text(5000, 'q');

	EXPECT_EQ("a-5-ff", orv_format("%s-%d-%x", "a", 5, 255u));
	EXPECT_EQ(long_text + "!", orv_format("%s!", long_text.c_str()));
	EXPECT_EQ("", orv_format("%s", ""));

	std::string out = "x=";

	orv_format_append(out, "%d", 42);
	orv_format_append(out, ",%s", long_text.c_str());
	EXPECT_EQ("x=42," + long_text, out);
}

TEST(format, copy_bounded)
{
	char buf[6];

	EXPECT_EQ(5u, orv_copy_bounded(buf, sizeof(buf), "abcdefgh"));
	EXPECT_STREQ("abcde", buf);
	EXPECT_EQ(2u, orv_copy_bounded(buf, sizeof(buf), "ab"));
	EXPECT_STREQ("ab", buf);

	buf[0] = 'x';
	EXPECT_EQ(0u, orv_copy_bounded(buf, 0, "ab"));
	EXPECT_EQ('x', buf[0]);
}
// The finder against the plain search of every position, for needles met
// at every offset of the blocks it compares at once, in both cases, and
// for bytes that differ from a letter only in its case bit.
TEST(text_finder, finds_what_a_search_of_every_position_finds)
{
	struct finder_case
	{
		std::string haystack;
		std::string needle;
		bool fold_case;
		size_t expected;
	};

	const size_t npos = std::string_view::npos;
	// With folding, only letters may ignore the case bit 0x20: '`' and '@', '[' and '{', '_' and
	// 0x7F differ in just that bit and must not match. The strings with an embedded NUL are built
	// with explicit lengths, as a plain literal would end there.
	const std::vector<finder_case> cases = {
		{"abc", "", false, 0},
		{"", "a", true, npos},
		{"ab", "abc", false, npos},
		{"xxERRORxx", "ERROR", false, 2},
		{"xxErrorxx", "ERROR", false, npos},
		{"xxErrorxx", "ERROR", true, 2},
		{"xxeRRORxx", "error", true, 2},
		{"`" "error", "@ERROR", true, npos},
		{"@error", "@ERROR", true, 0},
		{"[x]", "{x}", true, npos},
		{"a_b", "a\x7f" "b", true, npos},
		{std::string(200, 'e') + "error", "error", true, 200},
		{std::string(200, 'r') + "e", "re", false, 199},
		{std::string("ab\0cd", 5), std::string("\0c", 2), false, 2},
	};

	for (const finder_case& c : cases)
	{
		EXPECT_EQ(c.expected, orv_text_finder(c.needle, c.fold_case).find(c.haystack))
				<< c.needle << " in " << c.haystack.substr(0, 40) << " fold " << c.fold_case;
	}

	// A needle at every place of a text longer than several blocks, and
	// the text's end.
	for (size_t at = 0; at + 5 <= 150; at++)
	{
		std::string text(150, 'x');

		// The mixed case makes the folding finder hit while the exact lower-case one misses. The
		// last round has at = 145, where the needle ends on the final byte.
		text.replace(at, 5, "TiMeO");
		ASSERT_EQ(at, orv_text_finder("timeo", true).find(text)) << at;
		ASSERT_EQ(npos, orv_text_finder("timeo", false).find(text)) << at;
		ASSERT_EQ(at, orv_text_finder("TiMeO", false).find(text)) << at;
		ASSERT_EQ(orv_find_nocase(text, "timeo"), orv_text_finder("timeo", true).find(text)) << at;
	}
}

TEST(text_finder, counts_a_byte)
{
	std::string text;

	// Multiples of 3 from 0 to 4998 give 1667 newlines; the other 3333 rounds add "ab".
	for (int i = 0; i < 5000; i++)
		text += 0 == i % 3 ? "\n" : "ab";

	EXPECT_EQ(1667u, orv_count_byte(text, '\n'));
	EXPECT_EQ(3333u, orv_count_byte(text, 'a'));
	EXPECT_EQ(0u, orv_count_byte(text, 'z'));
	EXPECT_EQ(1u, orv_count_byte("\n", '\n'));
	EXPECT_EQ(0u, orv_count_byte("", '\n'));
	// More than 255 blocks of sixteen equal bytes.
	EXPECT_EQ(10000u, orv_count_byte(std::string(10000, '\n'), '\n'));
}
}  // namespace
