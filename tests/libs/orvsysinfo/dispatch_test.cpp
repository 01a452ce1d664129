// The dispatcher: alias resolution, parsing, the remote-command rule, lookup,
// the parameter flag, user-parameter command lines, and the built-in agent
// items.
#include "sysinfo_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{

// What the probe handlers last received.
std::vector<std::string> probe_params;

// Copies the parameters for the test to inspect after the dispatch, and answers with the single
// one. Any other count gives "?".
int probe_echo(const orv_item_request& request, orv_metric_result& result)
{
	probe_params = request.params;
	orv_result_set_str(result, request.param_count() == 1 ? request.params[0] : std::string("?"));
	return METRIC_OK;
}

// Fails without touching the result, to show what the dispatcher makes of a missing reason.
int probe_fail_silently(const orv_item_request&, orv_metric_result&)
{
	return METRIC_FAIL;
}

int probe_fail_with_reason(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_msg(result, "Probe refused.");
	return METRIC_FAIL;
}

// A key that must be refused, with the dispatch flags, the remote command setting and the exact
// message expected.
struct dispatch_case
{
	const char* text;
	unsigned flags;
	int enable_remote_commands;
	const char* message;
};

// Names the case in test output by its text.
void PrintTo(const dispatch_case& c, std::ostream* os)
{
	*os << '"' << c.text << '"';
}

// Runs the cases against the built-in items, so the messages come from real table entries.
class dispatch_refusal : public builtin_table, public testing::WithParamInterface<dispatch_case>
{
};

TEST_P(dispatch_refusal, gives_notsupported_with_message)
{
	const dispatch_case& c = GetParam();
	// Set for every case before dispatching, so no case depends on what an earlier one left.
	orv_metric_settings().enable_remote_commands = c.enable_remote_commands;

	orv_metric_result result;
	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item(c.text, c.flags, result));
	// The flags must equal RESULT_MSG alone: a refused item carries a message and no value.
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ(c.message, result.message);
}

INSTANTIATE_TEST_SUITE_P(keys, dispatch_refusal,
		testing::Values(dispatch_case{"agent.ping[]", DISPATCH_ALIAS, 0, "Item does not allow parameters."},
				dispatch_case{"agent.ping[x]", 0, 0, "Item does not allow parameters."},
				dispatch_case{"agent.version[,]", 0, 0, "Item does not allow parameters."},
				dispatch_case{"nosuch.key", DISPATCH_ALIAS, 0, "Unsupported item key."},
				dispatch_case{"Agent.Ping", 0, 0, "Unsupported item key."},
				dispatch_case{"agent.pin", 0, 0, "Unsupported item key."},
				dispatch_case{"agent.ping ", 0, 0, "Invalid item key format."},
				dispatch_case{"", DISPATCH_ALIAS, 0, "Invalid item key format."},
				dispatch_case{"agent.ping[\"x]", 0, 0, "Invalid item key format."},
				dispatch_case{"system.run[dir]", DISPATCH_ALIAS, 0, "Remote commands are not enabled."},
				dispatch_case{"system.run", 0, 0, "Remote commands are not enabled."},
				// Allowed to go on: the command item's own parameter check answers.
				dispatch_case{"system.run[]", DISPATCH_LOCAL | DISPATCH_ALIAS, 0, "Invalid first parameter."},
				dispatch_case{"system.run[]", 0, 1, "Invalid first parameter."},
				dispatch_case{"log[file]", 0, 0, "Accessible only as active check."},
				dispatch_case{"logrt[file]", 0, 0, "Accessible only as active check."},
				dispatch_case{"system.hostname[a,b]", 0, 0, "Too many parameters."},
				dispatch_case{"system.hostname[fqdn]", 0, 0, "Invalid first parameter."},
				dispatch_case{"system.hostname[NETBIOS]", 0, 0, "Invalid first parameter."}));

TEST_F(builtin_table, agent_items_answer)
{
	orv_metric_settings().hostname = "probe-host";
	// One result serves all three calls, so the exact flag checks also show that the number from
	// agent.ping is gone when a string is stored.
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("agent.ping", DISPATCH_ALIAS, result));
	EXPECT_EQ(RESULT_UINT64, result.present);
	EXPECT_EQ(1u, result.uint_value);

	ASSERT_EQ(SUCCEED, orv_dispatch_item("agent.version", 0, result));
	EXPECT_EQ(RESULT_STR, result.present);
	EXPECT_EQ("3.0.31-4", result.str_value);

	ASSERT_EQ(SUCCEED, orv_dispatch_item("agent.hostname", 0, result));
	EXPECT_EQ(RESULT_STR, result.present);
	EXPECT_EQ("probe-host", result.str_value);
}

TEST_F(builtin_table, system_hostname_types)
{
	// Separate results, because the values are compared with each other afterwards.
	orv_metric_result plain, empty, netbios, host;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname", 0, plain)) << plain.message;
	ASSERT_EQ(RESULT_STR, plain.present);
	EXPECT_FALSE(plain.str_value.empty());

	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname[]", 0, empty));
	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname[netbios]", 0, netbios));
	// No brackets, an empty parameter and "netbios" all mean the same type.
	EXPECT_EQ(plain.str_value, empty.str_value);
	EXPECT_EQ(plain.str_value, netbios.str_value);

	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.hostname[host]", 0, host)) << host.message;
	ASSERT_EQ(RESULT_STR, host.present);
	EXPECT_FALSE(host.str_value.empty());
}

TEST_F(builtin_table, table_holds_the_lists_in_order)
{
	const std::vector<orv_metric>& table = orv_metrics();
	// The size is asserted first, since indexing past the end of a vector is undefined.
	ASSERT_GE(table.size(), 4u);
	EXPECT_EQ("agent.hostname", table[0].key);
	EXPECT_EQ("agent.ping", table[1].key);
	EXPECT_EQ("agent.version", table[2].key);
	// The hostname item must stay last, behind the agent items and the others; it takes parameters
	// but has no test parameters.
	EXPECT_EQ("system.hostname", table.back().key);
	EXPECT_EQ(METRIC_FLAG_PARAMS, table.back().flags);
	EXPECT_FALSE(table.back().test_params.has_value());

	const orv_metric* log = orv_metrics_find("log");
	ASSERT_NE(nullptr, log);
	// A missing value would become an empty string here and fail the comparison.
	EXPECT_EQ("logfile", log->test_params.value_or(""));
	EXPECT_EQ(nullptr, orv_metrics_find("Log"));
}

TEST_F(builtin_table, a_duplicate_key_is_refused)
{
	// Only the key matters for the refusal: this entry has a different handler and is still a
	// duplicate.
	orv_metric metric;
	metric.key = "agent.ping";
	metric.handler = probe_echo;

	std::string error;
	EXPECT_EQ(FAIL, orv_metrics_add(metric, error));
	EXPECT_EQ("key \"agent.ping\" already exists", error);
}

TEST_F(builtin_table, setup_twice_names_the_first_duplicate_key)
{
	std::string error;

	// The fixture has already filled the table, so the second setup stops at the first key it
	// tries, and the error wraps the one from adding.
	EXPECT_EQ(FAIL, orv_metrics_setup(error));
	EXPECT_EQ("cannot add item key: key \"agent.hostname\" already exists", error);
}

TEST_F(empty_table, user_parameter_gets_the_substituted_command_line)
{
	// The handler does not get the item's own parameters but one string, the finished command
	// line, which probe_echo records.
	add_metric("u", METRIC_FLAG_USER | METRIC_FLAG_PARAMS, probe_echo, "echo $1 $2 $0");
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[a]", 0, result));
	// $1 becomes "a", the missing $2 becomes nothing and leaves two spaces, and $0 becomes the
	// command as configured, whose own references are not replaced again.
	EXPECT_EQ(std::vector<std::string>{"echo a  echo $1 $2 $0"}, probe_params);

	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[\"x,y\",z,ignored]", 0, result));
	// The quotes are removed and the comma inside them does not split, so $1 is "x,y". The third
	// parameter has no reference and disappears.
	EXPECT_EQ(std::vector<std::string>{"echo x,y z echo $1 $2 $0"}, probe_params);

	ASSERT_EQ(SUCCEED, orv_dispatch_item("u", 0, result));
	// Without brackets both references are empty, which leaves three spaces.
	EXPECT_EQ(std::vector<std::string>{"echo   echo $1 $2 $0"}, probe_params);
}

TEST_F(empty_table, user_parameter_without_params_gets_its_command)
{
	// Without METRIC_FLAG_PARAMS no substitution takes place, so the handler sees "$1" as written.
	add_metric("v", METRIC_FLAG_USER, probe_echo, "echo $1");
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("v", 0, result));
	EXPECT_EQ(std::vector<std::string>{"echo $1"}, probe_params);

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("v[a]", 0, result));
	EXPECT_EQ("Item does not allow parameters.", result.message);
}

TEST_F(empty_table, unsafe_argument_is_refused_unless_allowed)
{
	add_metric("u", METRIC_FLAG_USER | METRIC_FLAG_PARAMS, probe_echo, "echo $1");
	orv_metric_result result;
	// The vector keeps what earlier tests recorded, so without this the emptiness check below
	// could fail for no reason.
	probe_params.clear();

	// The semicolon is one of the listed characters, and the refusal comes before the handler is
	// called.
	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("u[a;b]", 0, result));
	EXPECT_EQ("Special characters \"\\, ', \", `, *, ?, [, ], {, }, ~, $, !, &, ;, (, ), <, >, |, #, @, %, ^, 0x0a\" are not "
			  "allowed in the parameters.",
			result.message);
	EXPECT_TRUE(probe_params.empty()) << "the handler must not run";

	// With the setting on, the same key runs and the semicolon reaches the command line unchanged.
	orv_metric_settings().unsafe_user_parameters = 1;
	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[a;b]", 0, result));
	EXPECT_EQ(std::vector<std::string>{"echo a;b"}, probe_params);
}

TEST_F(empty_table, handler_failure_keeps_its_message_or_none)
{
	add_metric("quiet", 0, probe_fail_silently, nullptr);
	add_metric("loud", 0, probe_fail_with_reason, nullptr);
	orv_metric_result result;

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("quiet", 0, result));
	// The dispatcher adds no text of its own, so callers can get NOTSUPPORTED with an empty
	// result.
	EXPECT_EQ(0u, result.present);

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("loud", 0, result));
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ("Probe refused.", result.message);
}

TEST_F(empty_table, configured_user_parameter_runs_its_command)
{
	std::string message;
	// The part before the comma is the key, and its [*] lets it take parameters; the rest is the
	// command.
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u[*],echo $1", message)) << message;
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item("u[a]", 0, result)) << result.message;
	// This one really runs: "echo a" is executed and its output arrives as text, without the line
	// end, in text_value rather than str_value.
	EXPECT_EQ("a", result.text_value);
}

}  // namespace
