// Aliases: checking Alias values, adding, resolving and dispatching them.
#include "sysinfo_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{

// One value to parse. Position 0 means that name and key are compared; otherwise the position goes
// into the expected error, and name and key are not looked at.
struct alias_case
{
	const char* value;
	long position;  // 0: valid
	const char* name;
	const char* key;
};

// Names the case in test output by its text.
void PrintTo(const alias_case& c, std::ostream* os)
{
	*os << '"' << c.value << '"';
}

// Joins the table fixture with the parameter interface, so the cases run as separate tests on that
// fixture.
class alias_value : public empty_table, public testing::WithParamInterface<alias_case>
{
};

TEST_P(alias_value, splits_or_names_the_bad_position)
{
	const alias_case& c = GetParam();
	std::string name, key, error;

	const int rc = orv_alias_parse(c.value, name, key, error);

	if (c.position == 0)
	{
		ASSERT_EQ(SUCCEED, rc) << error;
		EXPECT_EQ(c.name, name);
		EXPECT_EQ(c.key, key);
	}
	else
	{
		// A refused value is quoted whole in the error, followed by the position of the first bad
		// character.
		EXPECT_EQ(FAIL, rc);
		EXPECT_EQ(std::string("cannot add alias \"") + c.value + "\": invalid character at position " +
						std::to_string(c.position),
				error);
	}
}

// Positions count from 1, and one past the end means that something is missing: "x" has no colon
// and gives 2, "x:k[" is not closed and gives 5. In "x:y[a]:z" the key ends with the bracket at 6,
// so the second colon at 7 is the error. A colon inside brackets of the name would not be reached
// by these cases.
INSTANTIATE_TEST_SUITE_P(values, alias_value,
		testing::Values(alias_case{"ping:agent.ping", 0, "ping", "agent.ping"},
				alias_case{"x[1]:agent.ping", 0, "x[1]", "agent.ping"},
				alias_case{"cpu[a][b]:system.cpu.util[all,\"user\",avg1]", 0, "cpu[a][b]",
						"system.cpu.util[all,\"user\",avg1]"},
				alias_case{"a b:agent.ping", 2, "", ""},
				alias_case{" x:agent.ping", 1, "", ""},
				alias_case{":agent.ping", 1, "", ""},
				alias_case{"x", 2, "", ""},
				alias_case{"x:", 3, "", ""},
				alias_case{"x:agent.ping extra", 13, "", ""},
				alias_case{"x:y[a]:z", 7, "", ""},
				alias_case{"x:k[", 5, "", ""},
				alias_case{"x[\"a\"b]:k", 6, "", ""},
				alias_case{"x;y:k", 2, "", ""}));

TEST_F(empty_table, alias_resolves_only_its_exact_name)
{
	// This alias includes its brackets in the name, so neither "x" nor "x[1]" with a space behind
	// it matches. Names that match no alias come back unchanged.
	add_alias("x[1]", "agent.ping");
	add_alias("ver", "agent.version");

	EXPECT_STREQ("agent.ping", orv_resolve_alias("x[1]"));
	EXPECT_STREQ("agent.version", orv_resolve_alias("ver"));
	EXPECT_STREQ("x", orv_resolve_alias("x"));
	EXPECT_STREQ("x[1] ", orv_resolve_alias("x[1] "));
	EXPECT_STREQ("VER", orv_resolve_alias("VER"));

	// The list does not follow the order of adding: "ver" was added second but comes first.
	EXPECT_EQ((std::vector<std::string>{"ver", "x[1]"}), orv_alias_names());
}

TEST_F(empty_table, duplicate_alias_is_refused)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_alias_add("p", "agent.ping", error));
	// The refusal leaves the first alias as it was, so the name still resolves to agent.ping.
	EXPECT_EQ(FAIL, orv_alias_add("p", "agent.version", error));
	EXPECT_EQ("failed to add Alias \"p\": duplicate name", error);
	EXPECT_STREQ("agent.ping", orv_resolve_alias("p"));
}

TEST_F(empty_table, long_alias_name_is_kept_whole_and_matches_itself)
{
	// The name has 130 equal characters, so any cut would make it look like its shorter forms of
	// 118 and 125 below.
	const std::string long_name(130, 'a');
	add_alias(long_name.c_str(), "agent.ping");

	EXPECT_STREQ("agent.ping", orv_resolve_alias(long_name.c_str()));
	// A prefix of the name is another name, not the alias.
	const std::string prefix(118, 'a');
	EXPECT_STREQ(prefix.c_str(), orv_resolve_alias(prefix.c_str()));
	EXPECT_EQ(std::vector<std::string>{long_name}, orv_alias_names());

	std::string error;
	EXPECT_EQ(FAIL, orv_alias_add(long_name.c_str(), "agent.version", error));
	// The full name is a duplicate, but its first 125 characters are a different name and can be
	// added.
	EXPECT_EQ(SUCCEED, orv_alias_add(std::string(125, 'a').c_str(), "agent.version", error));
}

TEST_F(empty_table, load_adds_every_value_and_stops_at_a_bad_one)
{
	std::string error;

	ASSERT_EQ(SUCCEED, orv_aliases_load({"ping:agent.ping", "x[1]:agent.version"}, error)) << error;
	EXPECT_STREQ("agent.ping", orv_resolve_alias("ping"));
	EXPECT_STREQ("agent.version", orv_resolve_alias("x[1]"));

	// Loading is not undone on failure: "ok" stands before the bad value and stays, while "after"
	// is never reached and resolves to itself.
	EXPECT_EQ(FAIL, orv_aliases_load({"ok:agent.ping", "a b:agent.ping", "after:agent.ping"}, error));
	EXPECT_EQ("cannot add alias \"a b:agent.ping\": invalid character at position 2", error);
	EXPECT_STREQ("agent.ping", orv_resolve_alias("ok"));
	EXPECT_STREQ("after", orv_resolve_alias("after"));

	// The value parses well, so the error is the one for a duplicate name and carries no position.
	EXPECT_EQ(FAIL, orv_aliases_load({"ping:agent.version"}, error));
	EXPECT_EQ("failed to add Alias \"ping\": duplicate name", error);
}

TEST_F(builtin_table, dispatch_resolves_aliases_only_when_asked)
{
	add_alias("ping", "agent.ping");
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("ping", DISPATCH_ALIAS, result));
	EXPECT_EQ(1u, result.uint_value);

	// Without the flag, "ping" is looked up as an item key, and only agent.ping exists. The
	// earlier success in the same result does not hide the new message.
	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("ping", 0, result));
	EXPECT_EQ("Unsupported item key.", result.message);
}

}  // namespace
