// User parameters: registration messages, $-substitution and the unsafe
// character check.
#include "sysinfo_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{

// Compared as a whole with the library's message, so a change to the wording or to the order of
// the characters there must be made here too.
constexpr const char* unsafe_message =
		"Special characters \"\\, ', \", `, *, ?, [, ], {, }, ~, $, !, &, ;, (, ), <, >, |, #, @, %, ^, 0x0a\" are not "
		"allowed in the parameters.";

struct load_case
{
	const char* value;
	const char* message;  // null: accepted
};

// Names the case in test output by its text.
void PrintTo(const load_case& c, std::ostream* os)
{
	*os << '"' << c.value << '"';
}

class user_param_value : public empty_table, public testing::WithParamInterface<load_case>
{
};

TEST_P(user_param_value, is_accepted_or_refused_with_message)
{
	const load_case& c = GetParam();
	std::string message;

	// Fills the table with the built-in items first; the case that adds "agent.ping" needs that
	// key to exist already.
	ASSERT_EQ(SUCCEED, orv_metrics_setup(message)) << message;
	const int rc = orv_user_param_add_value(c.value, message);

	// The text is compared only for a refusal; an accepted value shows it merely to explain an
	// unexpected failure.
	if (c.message == nullptr)
	{
		EXPECT_EQ(SUCCEED, rc) << message;
	}
	else
	{
		EXPECT_EQ(FAIL, rc);
		EXPECT_EQ(c.message, message);
	}
}

// Only a bare key or a key followed by exactly [*] is accepted: a blank, quotes or a second
// asterisk make it a syntax error. The messages repeat the whole value as written, but a value
// without a comma has its own reason, and a duplicate also names the key.
INSTANTIATE_TEST_SUITE_P(values, user_param_value,
		testing::Values(load_case{"u,cmd", nullptr},
				load_case{"u[*],echo $1", nullptr},
				load_case{"u", "cannot add user parameter \"u\": not comma-separated"},
				load_case{"", "cannot add user parameter \"\": not comma-separated"},
				load_case{"u[x],cmd", "cannot add user parameter \"u[x],cmd\": syntax error"},
				load_case{"u[],cmd", "cannot add user parameter \"u[],cmd\": syntax error"},
				load_case{"u[*,*],cmd", "cannot add user parameter \"u[*,*],cmd\": syntax error"},
				load_case{"u[*] ,cmd", "cannot add user parameter \"u[*] ,cmd\": syntax error"},
				load_case{"u[ *],cmd", "cannot add user parameter \"u[ *],cmd\": syntax error"},
				load_case{"u[\"*\"],cmd", "cannot add user parameter \"u[\"*\"],cmd\": syntax error"},
				load_case{" u,cmd", "cannot add user parameter \" u,cmd\": syntax error"},
				load_case{",cmd", "cannot add user parameter \",cmd\": syntax error"},
				load_case{"agent.ping,echo 1",
						"cannot add user parameter \"agent.ping,echo 1\": key \"agent.ping\" already exists"}));

TEST_F(empty_table, user_param_entry_keeps_key_flags_and_command_as_written)
{
	std::string message;
	// Only the first comma separates key from command, so the second one and the trailing blank
	// must survive in the stored command.
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u[*],echo a,b ", message));
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("plain, dir ", message));

	const orv_metric* u = orv_metrics_find("u");
	ASSERT_NE(nullptr, u);
	// The [*] is stored as a flag and not in the key, which is why the lookup above uses plain
	// "u".
	EXPECT_EQ(METRIC_FLAG_USER | METRIC_FLAG_PARAMS, u->flags);
	// The command is kept in test_params; the fallback text makes a missing command show up as an
	// ordinary mismatch.
	EXPECT_EQ("echo a,b ", u->test_params.value_or("<none>"));

	const orv_metric* plain = orv_metrics_find("plain");
	ASSERT_NE(nullptr, plain);
	EXPECT_EQ(METRIC_FLAG_USER, plain->flags);
	EXPECT_EQ(" dir ", plain->test_params.value_or("<none>"));
}

TEST_F(empty_table, second_user_param_with_same_key_is_refused)
{
	std::string message;
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u,cmd", message));
	// The key alone decides: a different command does not make the second entry acceptable.
	EXPECT_EQ(FAIL, orv_user_param_add_value("u,other", message));
	EXPECT_EQ("cannot add user parameter \"u,other\": key \"u\" already exists", message);
}

TEST_F(empty_table, load_stops_at_a_bad_value_with_its_message)
{
	std::string error;

	EXPECT_EQ(FAIL, orv_user_params_load({"good,cmd", "u[x],cmd", "after,cmd"}, error));
	EXPECT_EQ("cannot add user parameter \"u[x],cmd\": syntax error", error);
	// Loading is not undone on failure: the entry before the bad value stays, and the one after it
	// is never added.
	EXPECT_NE(nullptr, orv_metrics_find("good"));
	EXPECT_EQ(nullptr, orv_metrics_find("after"));

	// The string still holds the previous message, so this also shows that a new failure replaces
	// the text and does not append to it.
	EXPECT_EQ(FAIL, orv_user_params_load({"nocomma"}, error));
	EXPECT_EQ("cannot add user parameter \"nocomma\": not comma-separated", error);
}

TEST_F(empty_table, load_applies_every_value_in_order)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_user_params_load({"a,cmd a", "b[*],cmd $1"}, error)) << error;
	const std::vector<orv_metric>& table = orv_metrics();
	// The fixture's table starts empty, so exactly the two loaded entries are expected, in the
	// order of the values.
	ASSERT_EQ(2u, table.size());
	EXPECT_EQ("a", table[0].key);
	EXPECT_EQ("b", table[1].key);
}

struct expand_case
{
	const char* command;
	std::vector<std::string> params;
	const char* expanded;
};

// Names the case in test output by its text.
void PrintTo(const expand_case& c, std::ostream* os)
{
	*os << '"' << c.command << '"';
}

class expand_command : public empty_table, public testing::WithParamInterface<expand_case>
{
};

TEST_P(expand_command, substitutes_positional_parameters)
{
	const expand_case& c = GetParam();
	orv_item_request request;
	// Built by hand and not parsed from a key, so that the parameters reach the expansion exactly
	// as the case gives them.
	request.key = "u";
	request.params = c.params;

	// Starts with leftover text so that a command expanding to nothing, such as "$3" with two
	// parameters, must be seen to clear it.
	std::string out = "stale", error;
	ASSERT_EQ(SUCCEED, orv_expand_user_command(c.command, request, out, error)) << error;
	EXPECT_EQ(c.expanded, out);
}

// In the first case $1 gives "a", $2 has no parameter and gives nothing, hence the two blanks, and
// $0 gives the whole command with its own $ signs left alone. A doubled $ gives one, so "$$1" ends
// as "$1" and not as "$a". A $ before anything else stays as it is.
INSTANTIATE_TEST_SUITE_P(commands, expand_command,
		testing::Values(expand_case{"echo $1 $2 $0", {"a"}, "echo a  echo $1 $2 $0"},
				expand_case{"$1$1", {"z"}, "zz"},
				expand_case{"$$1", {"a"}, "$1"},
				expand_case{"cost $$", {}, "cost $"},
				expand_case{"end$", {"a"}, "end$"},
				expand_case{"$x and $ y", {"a"}, "$x and $ y"},
				expand_case{"$9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
				expand_case{"$10", {"p1", "2", "3", "4", "5", "6", "7", "8", "9", "p10"}, "p10"},
				expand_case{"$3", {"a", "b"}, ""},
				expand_case{"", {"a"}, ""},
				// An unsafe parameter that is never used is not examined.
				expand_case{"echo $1", {"ok", "a;b"}, "echo ok"}));

TEST_F(empty_table, expansion_fails_on_an_unsafe_parameter)
{
	orv_item_request request;
	request.params = {"ok", "a|b"};

	std::string out, error;
	// Both parameters are used here, so the second one is examined and its '|' fails the whole
	// expansion.
	EXPECT_EQ(FAIL, orv_expand_user_command("echo $1 $2", request, out, error));
	EXPECT_EQ(unsafe_message, error);
}

TEST_F(empty_table, each_unsafe_character_is_refused_unless_allowed)
{
	const std::string unsafe = "\\'\"`*?[]{}~$!&;()<>|#@%^\n";

	for (char c : unsafe)
	{
		const std::string param = std::string("a") + c + "b";
		std::string error;

		// Set on each pass because the end of the previous one left it at 1, under which nothing
		// would be refused.
		orv_metric_settings().unsafe_user_parameters = 0;
		EXPECT_EQ(FAIL, orv_check_unsafe_chars(param.c_str(), error)) << "character " << int(c);
		EXPECT_EQ(unsafe_message, error);

		orv_metric_settings().unsafe_user_parameters = 1;
		EXPECT_EQ(SUCCEED, orv_check_unsafe_chars(param.c_str(), error)) << "character " << int(c);
	}

	// The loop leaves the setting at 1; without this reset the acceptances below would prove
	// nothing. Tab and carriage return pass, whereas the newline in the list above does not.
	orv_metric_settings().unsafe_user_parameters = 0;
	std::string error;
	EXPECT_EQ(SUCCEED, orv_check_unsafe_chars("a b,c.-_/:=+\t\r", error));
	EXPECT_EQ(SUCCEED, orv_check_unsafe_chars("", error));
}

}  // namespace
