// Item key grammar: splitting, counting, unquoting, parsing and the cursor
// validator used for aliases.
#include "orvsysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// One key text and what parsing it must give. For an invalid key the name and parameters are
// placeholders that the test doesn't read.
struct parse_case
{
	const char* text;
	bool valid;
	const char* name;
	std::vector<std::string> params;
};

// Names the case in test output by its text.
void PrintTo(const parse_case& c, std::ostream* os)
{
	*os << '"' << c.text << '"';
}

// Holds no state; it only ties the test body to the table of cases.
class parse_request : public testing::TestWithParam<parse_case>
{
};

TEST_P(parse_request, gives_name_and_unquoted_params)
{
	const parse_case& c = GetParam();
	orv_item_request request;
	// Old content is put in first: success has to replace it and failure has to clear it, so a
	// caller never sees the parts of an earlier key.
	request.key = "stale";
	request.params = {"stale"};

	const int rc = orv_parse_item_request(c.text, request);

	if (!c.valid)
	{
		EXPECT_EQ(FAIL, rc);
		EXPECT_TRUE(request.key.empty());
		EXPECT_EQ(0, request.param_count());
		return;
	}

	// Fatal, since the name and parameters can only be compared after a successful parse.
	ASSERT_EQ(SUCCEED, rc);
	EXPECT_EQ(c.name, request.key);
	EXPECT_EQ(c.params, request.params);
	EXPECT_EQ(static_cast<int>(c.params.size()), request.param_count());
}

// Spaces before a parameter are dropped, but those after an unquoted one belong to it, so "[ a b
// ,c]" gives "a b " and "c". A quote or bracket inside an unquoted parameter is ordinary text. The
// only escape is \", so a quoted path can't end in a backslash: the last quote is taken as text,
// even after two backslashes, and the string never closes. An array loses its outer brackets and
// the spaces around its elements' separators, but keeps inner quotes.
INSTANTIATE_TEST_SUITE_P(keys, parse_request,
		testing::Values(
				// names
				parse_case{"agent.ping", true, "agent.ping", {}},
				parse_case{"my_key-1.x", true, "my_key-1.x", {}},
				parse_case{"my/key", false, "", {}},
				parse_case{"[a]", false, "", {}},
				parse_case{"", false, "", {}},
				parse_case{"key x", false, "", {}},
				parse_case{"agent.ping ", false, "", {}},
				parse_case{"a b", false, "", {}},
				parse_case{"k\xc3\xa9y", false, "", {}},
				// blocks
				parse_case{"agent.ping[]", true, "agent.ping", {""}},
				parse_case{"key[", false, "", {}},
				parse_case{"key[a", false, "", {}},
				parse_case{"key[a] ", false, "", {}},
				parse_case{"key[a]b]", true, "key", {"a]b"}},
				parse_case{"system.cpu.util[,user]", true, "system.cpu.util", {"", "user"}},
				parse_case{"key[,]", true, "key", {"", ""}},
				parse_case{"key[a,b]", true, "key", {"a", "b"}},
				parse_case{"key[ a b ,c]", true, "key", {"a b ", "c"}},
				parse_case{"key[a\"b]", true, "key", {"a\"b"}},
				parse_case{"key[a[b,c]", true, "key", {"a[b", "c"}},
				// quoting
				parse_case{"key[\"a,b\",c]", true, "key", {"a,b", "c"}},
				parse_case{"key[\"say \\\"hi\\\"\"]", true, "key", {"say \"hi\""}},
				parse_case{"key[\"c:\\dir\\\"]", false, "", {}},
				parse_case{"key[\"c:\\dir\\\\\"]", false, "", {}},
				parse_case{"key[\"c:\\windows\\win.ini\"]", true, "key", {"c:\\windows\\win.ini"}},
				parse_case{"key[\"a\" ,b]", true, "key", {"a", "b"}},
				parse_case{"key[ \"a\"  ]", true, "key", {"a"}},
				parse_case{"key[\"a\"x]", false, "", {}},
				parse_case{"key[\"a\"b]", false, "", {}},
				parse_case{"key[\"a]", false, "", {}},
				parse_case{"key[\"\"]", true, "key", {""}},
				// arrays
				parse_case{"key[[a,b],c]", true, "key", {"a,b", "c"}},
				parse_case{"key[[a,b]x]", false, "", {}},
				parse_case{"key[[a, \"b,c\" , [d]]]", true, "key", {"a,\"b,c\",[d]"}},
				parse_case{"key[[\"x\\\"y\"]]", true, "key", {"\"x\\\"y\""}},
				parse_case{"key[[a] , b]", true, "key", {"a", "b"}},
				parse_case{"key[[[a]],b]", true, "key", {"[a]", "b"}},
				parse_case{"key[[a b ,c]]", true, "key", {"a b ,c"}},
				parse_case{"key[[a]", false, "", {}},
				parse_case{"key[[\"a\"x]]", false, "", {}},
				parse_case{"key[[]]", true, "key", {""}}));

// Works on the text between the brackets, without the brackets themselves.
struct param_case
{
	const char* raw;
	int count;                           // 0: malformed
	std::vector<std::string> params;     // what extraction gives, 1-based order
};

// Names the case in test output by its text.
void PrintTo(const param_case& c, std::ostream* os)
{
	*os << '"' << c.raw << '"';
}

class raw_params : public testing::TestWithParam<param_case>
{
};

// Counting reads the whole text, while extraction stops once it has its parameter. The two agree
// on well-formed text and may differ on text damaged further on.
TEST_P(raw_params, count_and_extract_agree)
{
	const param_case& c = GetParam();

	EXPECT_EQ(c.count, orv_count_key_params(c.raw));

	for (size_t i = 0; i < c.params.size(); i++)
	{
		// Parameters are numbered from 1, but the vector starts at 0.
		const int n = static_cast<int>(i) + 1;
		const std::optional<std::string> value = orv_dup_key_param(c.raw, n);
		// Fatal, because the next line reads the optional, which must not be done when it is
		// empty.
		ASSERT_TRUE(value.has_value()) << "parameter " << n;
		EXPECT_EQ(c.params[i], *value) << "parameter " << n;
	}

	// One past the last parameter must give nothing. Malformed text is left out, because count + 1
	// would then be 1, and in a text such as a,"b the first parameter can still be extracted.
	if (c.count != 0)
	{
		EXPECT_FALSE(orv_dup_key_param(c.raw, c.count + 1).has_value());
	}
}

// Empty text counts as one empty parameter and a single comma as two, so a count of 0 is free to
// mean malformed. A lone closing bracket is plain text, while an opening one at the start of a
// parameter begins an array that must be closed.
INSTANTIATE_TEST_SUITE_P(raw, raw_params,
		testing::Values(param_case{"a,b", 2, {"a", "b"}},
				param_case{" a b ,c", 2, {"a b ", "c"}},
				param_case{"\"a,b\",c", 2, {"a,b", "c"}},
				param_case{"\"say \\\"hi\\\"\"", 1, {"say \"hi\""}},
				param_case{"\"c:\\dir\\\"", 0, {}},
				param_case{"a\"b", 1, {"a\"b"}},
				param_case{",", 2, {"", ""}},
				param_case{"", 1, {""}},
				param_case{"[a,b],c", 2, {"a,b", "c"}},
				param_case{"\"a\"b", 0, {}},
				param_case{"[a", 0, {}},
				param_case{"]", 1, {"]"}},
				param_case{"a,]", 2, {"a", "]"}},
				param_case{"[a, \"b,c\" , [d]]", 1, {"a,\"b,c\",[d]"}},
				// damage after a parameter is not seen by extracting it
				param_case{"a,\"b", 0, {"a"}},
				param_case{"a,[b", 0, {"a"}},
				param_case{"x,\"a\"b", 0, {"x"}}));

// The damage lies in the wanted parameter itself, so extraction must fail even if a valid one
// follows, as in "a"b,c. Number 0 and a null text give nothing either.
TEST(raw_params, damage_up_to_the_wanted_parameter_fails)
{
	EXPECT_FALSE(orv_dup_key_param("a,\"b", 2).has_value());
	EXPECT_FALSE(orv_dup_key_param("\"a\"b,c", 1).has_value());
	EXPECT_FALSE(orv_dup_key_param("[a", 1).has_value());
	EXPECT_FALSE(orv_dup_key_param("a", 0).has_value());
	EXPECT_FALSE(orv_dup_key_param(nullptr, 1).has_value());
	EXPECT_EQ(0, orv_count_key_params(nullptr));
}

TEST(raw_params, copy_needs_room_for_the_nul)
{
	char buf[8];

	// A known filler makes any write by the failing call visible.
	std::memset(buf, 'x', sizeof(buf));
	// The value has four characters and needs a fifth byte for the terminator; the call two lines
	// down succeeds with 5.
	EXPECT_EQ(FAIL, orv_copy_key_param("abcd,e", 1, buf, 4));
	EXPECT_EQ('x', buf[0]) << "nothing is written on failure";

	ASSERT_EQ(SUCCEED, orv_copy_key_param("abcd,e", 1, buf, 5));
	EXPECT_STREQ("abcd", buf);

	// The size is needed for the unquoted value: "e" with its quotes has three characters, but one
	// byte plus the terminator is enough.
	ASSERT_EQ(SUCCEED, orv_copy_key_param("abcd,\"e\"", 2, buf, 2));
	EXPECT_STREQ("e", buf);

	// A size of 0 has no room even for the terminator. The next call has plenty of room but asks
	// for a parameter that isn't there.
	EXPECT_EQ(FAIL, orv_copy_key_param("abcd", 1, buf, 0));
	EXPECT_EQ(FAIL, orv_copy_key_param("abcd", 2, buf, sizeof(buf)));

	// An empty parameter is still a success and takes the single byte for the terminator.
	ASSERT_EQ(SUCCEED, orv_copy_key_param(",x", 1, buf, 1));
	EXPECT_STREQ("", buf);
}

TEST(split_item_key, gives_name_and_raw_text)
{
	// Filled beforehand to show that both outputs are overwritten, and that the raw text is
	// emptied when the key has no brackets.
	std::string name = "old", raw = "old";

	EXPECT_EQ(orv_key_form::name_only, orv_split_item_key("agent.ping", name, raw));
	EXPECT_EQ("agent.ping", name);
	EXPECT_EQ("", raw);

	// The raw text keeps its spaces, quotes and inner brackets exactly; unquoting happens later,
	// when a parameter is extracted.
	EXPECT_EQ(orv_key_form::with_params, orv_split_item_key("k[ \"a\" ,[b]]", name, raw));
	EXPECT_EQ("k", name);
	EXPECT_EQ(" \"a\" ,[b]", raw);

	// Raw text is empty here just as for a bare name, so only the returned form tells "k[]" from
	// "k".
	EXPECT_EQ(orv_key_form::with_params, orv_split_item_key("k[]", name, raw));
	EXPECT_EQ("", raw);

	// No balance check here: that is the counter's job.
	EXPECT_EQ(orv_key_form::with_params, orv_split_item_key("k[\"]", name, raw));
	EXPECT_EQ("\"", raw);

	EXPECT_EQ(orv_key_form::invalid, orv_split_item_key("k[", name, raw));
	EXPECT_EQ(orv_key_form::invalid, orv_split_item_key("k(a)", name, raw));
	EXPECT_EQ(orv_key_form::invalid, orv_split_item_key(nullptr, name, raw));
}

TEST(key_chars, are_ascii_letters_digits_dot_dash_underscore)
{
	std::string allowed;
	// Goes through all byte values but 0. Values from 128 up become negative where char is signed,
	// so the check must also refuse those.
	for (int c = 1; c < 256; c++)
	{
		if (orv_key_char_allowed(static_cast<char>(c)))
			allowed += static_cast<char>(c);
	}

	// In ascending byte order, as the loop collects them, which is why the underscore stands
	// between the two alphabets.
	EXPECT_EQ("-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", allowed);
}

TEST(item_request, param_accessors_tell_absent_from_empty)
{
	orv_item_request request;
	ASSERT_EQ(SUCCEED, orv_parse_item_request("k[,x]", request));

	// Indexes start at 0 here, unlike the numbers used for raw text. A parameter given as empty is
	// a pointer to an empty string; one not given, or a negative index, is null.
	ASSERT_NE(nullptr, orv_item_param(request, 0));
	EXPECT_STREQ("", orv_item_param(request, 0));
	EXPECT_TRUE(orv_item_param_is_default(request, 0));
	EXPECT_STREQ("x", orv_item_param(request, 1));
	EXPECT_FALSE(orv_item_param_is_default(request, 1));
	EXPECT_EQ(nullptr, orv_item_param(request, 2));
	EXPECT_EQ(nullptr, orv_item_param(request, -1));
	// Absent and empty both count as the default, so an item needn't tell them apart when it fills
	// in a default value.
	EXPECT_TRUE(orv_item_param_is_default(request, 2));

	// Drops the parameters and keeps the key; freeing the request, further down, clears both.
	orv_clear_item_params(request);
	EXPECT_EQ(0, request.param_count());
	EXPECT_EQ("k", request.key);

	orv_add_item_param(request, "cmd");
	EXPECT_EQ(1, request.param_count());
	EXPECT_STREQ("cmd", orv_item_param(request, 0));

	orv_free_item_request(request);
	EXPECT_TRUE(request.key.empty());
	EXPECT_EQ(0, request.param_count());
}

struct skip_case
{
	const char* text;
	bool ok;
	long stop;  // cursor offset after the call
};

// Names the case in test output by its text.
void PrintTo(const skip_case& c, std::ostream* os)
{
	*os << '"' << c.text << '"';
}

class skip_key : public testing::TestWithParam<skip_case>
{
};

TEST_P(skip_key, stops_where_expected)
{
	const skip_case& c = GetParam();
	// The call moves this pointer, so the start of the text is kept in c.text to work out the
	// offset.
	const char* cursor = c.text;

	EXPECT_EQ(c.ok ? SUCCEED : FAIL, orv_skip_item_key(cursor));
	// Checked on failure as well: the cursor must then stand where the grammar broke. In k["a"x]
	// that is offset 5, the x after the closing quote.
	EXPECT_EQ(c.stop, cursor - c.text);
}

// Success doesn't mean the whole text was used: "name:rest" stops at 4, on the colon, and leaves
// the rest to the caller. A name of no characters fails without moving. Text that ends inside
// brackets fails with the cursor at its end, as "k[a" does at 3.
INSTANTIATE_TEST_SUITE_P(keys, skip_key,
		testing::Values(skip_case{"name", true, 4},
				skip_case{"name:rest", true, 4},
				skip_case{"a b", true, 1},
				skip_case{" a", false, 0},
				skip_case{":x", false, 0},
				skip_case{"k[", false, 2},
				skip_case{"k[a", false, 3},
				skip_case{"k[a]", true, 4},
				skip_case{"k[a]:x", true, 4},
				skip_case{"k[a][b]", true, 7},
				skip_case{"k[a][", false, 5},
				skip_case{"k[]", true, 3},
				skip_case{"k[a,b]x", true, 6},
				skip_case{"k[\"a]\"]", true, 7},
				skip_case{"k[\"a\\\"\"]", true, 8},
				skip_case{"k[\"a\"x]", false, 5},
				skip_case{"k[\"a\" ,b]", true, 9},
				skip_case{"k[\"a\"][b]", true, 9},
				skip_case{"k[[a,b],c]", true, 10},
				skip_case{"k[[a]x]", false, 5},
				skip_case{"k[[a]]", true, 6},
				skip_case{"k[[a]][b]", true, 6},
				skip_case{"k[[[a] ]]", true, 9},
				skip_case{"k[[\"a\"]]", true, 8},
				skip_case{"k[[\"a\"x]]", false, 6},
				skip_case{"k[\"a", false, 4}));

}  // namespace
