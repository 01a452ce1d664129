// Output of the test modes: -t (one item) and -p (every item).
#include "sysinfo_fixture.h"

#include <algorithm>
#include <string>

namespace
{

// Fills a key up to 45 columns: "agent.ping" has 10 characters and gets 35 blanks. A key of 45 or
// more is returned as it is; without the size test the unsigned subtraction would wrap to a huge
// count.
std::string padded(const std::string& key)
{
	return key + std::string(key.size() < 45 ? 45 - key.size() : 0, ' ');
}

// Standard output of a Windows program turns "\n" into "\r\n".
std::string without_cr(std::string text)
{
	text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
	return text;
}

// Fills all five value slots in one call, so a single output line shows the order in which they
// are printed.
int every_slot(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_uint(result, 1);
	orv_result_set_dbl(result, 0.5);
	orv_result_set_str(result, "s");
	orv_result_set_text(result, "t");
	orv_result_set_msg(result, "m");
	return METRIC_OK;
}

// Fails without setting a message, which covers the line that has no second bracket.
int fail_silently(const orv_item_request&, orv_metric_result&)
{
	return METRIC_FAIL;
}

// Puts each parameter in angle brackets, so the output shows how the key was split and unquoted.
// Without parameters the text is empty.
int echo_params(const orv_item_request& request, orv_metric_result& result)
{
	std::string text;
	for (const std::string& param : request.params)
		text += "<" + param + ">";
	orv_result_set_text(result, text);
	return METRIC_OK;
}

const orv_metric_row& agent_row(const char* key)
{
	for (const orv_metric_row& row : orv_agent_metric_rows())
	{
		// The conversion to std::string compares the characters; two plain pointers would be
		// compared by address.
		if (std::string(row.key) == key)
			return row;
	}
	ADD_FAILURE() << "no row " << key;
	// A reference has to be returned even when the key is missing. The failure is already
	// recorded, so the first row only lets the test go on.
	return orv_agent_metric_rows()[0];
}

TEST_F(builtin_table, test_line_pads_the_key_and_shows_the_value)
{
	EXPECT_EQ("agent.ping" + std::string(35, ' ') + " [u|1]", orv_test_item_line("agent.ping"));
	EXPECT_EQ(padded("agent.version") + " [s|3.0.31-4]", orv_test_item_line("agent.version"));
	EXPECT_EQ(padded("nosuch.key") + " [m|ORV_NOTSUPPORTED] [Unsupported item key.]",
			orv_test_item_line("nosuch.key"));
	// Empty brackets already count as parameters, so this key is refused although the bare
	// "agent.ping" works.
	EXPECT_EQ(padded("agent.ping[]") + " [m|ORV_NOTSUPPORTED] [Item does not allow parameters.]",
			orv_test_item_line("agent.ping[]"));
	// An empty key is a format error, and its line starts with the separating blank, without the
	// 45 columns of padding.
	EXPECT_EQ(" [m|ORV_NOTSUPPORTED] [Invalid item key format.]", orv_test_item_line(""));

	// Lengths 44, 50 and 45 test the edge of the column: 44 gets one blank of padding plus the
	// separator, while 45 and 50 get the separator alone and are not cut.
	const std::string long_key(44, 'k');
	EXPECT_EQ(long_key + "  [m|ORV_NOTSUPPORTED] [Unsupported item key.]", orv_test_item_line(long_key.c_str()));
	const std::string longer_key(50, 'k');
	EXPECT_EQ(longer_key + " [m|ORV_NOTSUPPORTED] [Unsupported item key.]",
			orv_test_item_line(longer_key.c_str()));
	EXPECT_EQ(std::string(45, 'k') + " [m|ORV_NOTSUPPORTED] [Unsupported item key.]",
			orv_test_item_line(std::string(45, 'k').c_str()));
}

TEST_F(empty_table, test_line_lists_every_present_slot_in_order)
{
	add_metric("all", 0, every_slot, nullptr);
	add_metric("quiet", 0, fail_silently, nullptr);

	// The double appears with six decimals, so 0.5 is printed as 0.500000.
	EXPECT_EQ(padded("all") + " [u|1] [d|0.500000] [s|s] [t|t] [m|m]", orv_test_item_line("all"));
	EXPECT_EQ(padded("quiet") + " [m|ORV_NOTSUPPORTED]", orv_test_item_line("quiet"));
}

TEST_F(builtin_table, test_item_prints_one_line)
{
	testing::internal::CaptureStdout();
	orv_test_item("agent.ping");
	const std::string out = without_cr(testing::internal::GetCapturedStdout());

	// The line end comes from the printing function; the line text tested above has none.
	EXPECT_EQ("agent.ping" + std::string(35, ' ') + " [u|1]\n", out);
}

TEST_F(empty_table, print_all_walks_the_table_then_the_aliases)
{
	std::string error;
	auto add_row = [&](const orv_metric_row& row) {
		orv_metric metric;
		metric.key = row.key;
		metric.flags = row.flags;
		metric.handler = row.handler;
		// A row may have no test parameters. Assigning a null pointer to a std::string is
		// undefined, so the member then keeps its default.
		if (row.test_params != nullptr)
			metric.test_params = row.test_params;
		// Inside the lambda a failed ASSERT leaves only the lambda, and the test itself goes on.
		ASSERT_EQ(SUCCEED, orv_metrics_add(metric, error)) << error;
	};

	add_row(agent_row("agent.ping"));
	// The test parameters are printed in the key as written, quotes included, while the handler
	// receives the second one as b c.
	add_metric("probe.params", METRIC_FLAG_PARAMS, echo_params, "a,\"b c\"");
	add_metric("probe.none", METRIC_FLAG_PARAMS, echo_params, nullptr);
	// This key is absent from the expected output: the walk over all items leaves it out although
	// it is in the table.
	add_metric("__UserPerfCounter", METRIC_FLAG_PARAMS, echo_params, "");
	std::string message;
	// The item is run without parameters, so $1 is replaced by nothing and the command prints a
	// plain "u".
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("u[*],echo u$1", message)) << message;
	ASSERT_EQ(SUCCEED, orv_user_param_add_value("plain,echo plain", message)) << message;
	add_alias("first", "agent.ping");
	// An alias is printed under its own name but runs its target, so the handler gets x and not
	// the test parameters of the table entry.
	add_alias("second", "probe.params[x]");

	testing::internal::CaptureStdout();
	orv_test_all_items();
	const std::string out = without_cr(testing::internal::GetCapturedStdout());

	// Table entries come in the order they were added, user parameters among them. The two aliases
	// follow in the reverse of their adding order.
	const std::string expected = "agent.ping" + std::string(35, ' ') + " [u|1]\n" +
			padded("probe.params[a,\"b c\"]") + " [t|<a><b c>]\n" + padded("probe.none") + " [t|]\n" +
			padded("u") + " [t|u]\n" + padded("plain") + " [t|plain]\n" + padded("second") +
			" [t|<x>]\n" + padded("first") + " [u|1]\n";
	EXPECT_EQ(expected, out);
}

}  // namespace

namespace
{

// The table holds the built-in keys in one fixed order, whichever file of
// which build defines a row: -p prints them so. Keys that a build lacks are
// left out of the comparison.
TEST_F(builtin_table, keys_are_in_table_order)
{
	// A key added to the table has to be added here too, at its place in the table, or the
	// comparison below fails.
	const std::vector<std::string> order = {"agent.hostname", "agent.ping", "agent.version", "system.localtime",
			"system.run", "web.page.get", "web.page.perf", "web.page.regexp", "vfs.file.size", "vfs.file.time",
			"vfs.file.exists", "vfs.file.contents", "vfs.file.regexp", "vfs.file.regmatch", "vfs.file.md5sum",
			"vfs.file.cksum", "net.dns", "net.dns.record", "net.tcp.dns", "net.tcp.dns.query", "net.tcp.port",
			"system.users.num", "log", "logrt", "eventlog", "eventlog_ext", "vfs.fs.size", "vfs.fs.discovery",
			"net.tcp.listen", "net.if.in", "net.if.out", "net.if.total", "net.if.discovery", "net.if.list",
			"vm.memory.size", "proc.num", "system.cpu.util", "system.cpu.load", "system.cpu.num",
			"system.cpu.discovery", "system.sw.arch", "system.swap.size", "vm.vmemory.size", "system.uptime",
			"system.uname", "service.discovery", "service.info", "service_state", "services", "perf_counter",
			"proc_info", "__UserPerfCounter", "wmi.get", "net.tcp.service", "net.tcp.service.perf",
			"net.udp.service", "net.udp.service.perf", "system.hostname"};
	std::vector<std::string> keys, expected;

	for (const orv_metric& metric : orv_metrics())
		keys.push_back(metric.key);

	for (const std::string& key : order)
	{
		// Walking the fixed list, not the table, keeps its order in the expected keys. A table key
		// that the list lacks, or one that occurs twice, makes the two vectors differ.
		if (keys.end() != std::find(keys.begin(), keys.end(), key))
			expected.push_back(key);
	}

	EXPECT_EQ(expected, keys);
	// the agent, file and simple checks are in every build
	EXPECT_LE(27u, keys.size());
}

}  // namespace
