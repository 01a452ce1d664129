// Items that read the performance counter collector, and PerfCounter
// definitions, against the fake helper.
#include "sysinfo_fixture.h"

#include "../orvperf/perf_fixture.h"

#include <gmock/gmock.h>

namespace
{
// Exercises the item handlers for performance counters, uptime, user sessions and processors by
// calling them directly with a parsed key, and checks how counter definitions are loaded. The
// counter values come from a fake source, pdh, which the fixtures fill with paths and, where an
// item looks counters up by index, with names. A test then compares the text a handler answers,
// calling tick() in between where the collector must have sampled first. The cpu fixture builds on
// the plain one and adds a running processor collector. Aliases, the collector and the processor
// group source outlive a single call, so they are reset around the tests that touch them.
constexpr char processes[] = "\\System\\Processes";

class perf_items : public perf_fixture
{
protected:
	void SetUp() override
	{
		// Aliases are cleared both before and after a test, because loading a definition registers
		// one: a leftover "procs" or "p1" would make a later load fail as a duplicate name.
		orv_aliases_free();
		perf_fixture::SetUp();
		// Two different values make averaging visible: 12 alone, 13 as the mean of both, 14 for
		// the later one alone.
		pdh.add_path_values(processes, {12, 14});
	}

	void TearDown() override
	{
		perf_fixture::TearDown();
		orv_aliases_free();
	}

	// The handler's answer to key: its value as text, or its message.
	static std::string answer(orv_metric_handler handler, const char* key)
	{
		orv_item_request request;
		orv_metric_result result;

		// The handler is called without the dispatcher, so the name in the key does not choose it;
		// only the parameters matter to most callers, as with the key "x[a,b,c,d,e]" below.
		if (SUCCEED != orv_parse_item_request(key, request))
			return "bad key";

		const int rc = handler(request, result);

		// A failure with a message becomes "FAIL: " and the message, one without becomes plain
		// "FAIL", so a test can tell a missing message from a wrong one.
		if (METRIC_OK != rc)
			return 0 != (result.present & RESULT_MSG) ? "FAIL: " + result.message : "FAIL";

		// Every successful value is read as text, whatever type the handler stored: an unsigned 72
		// reads "72" and a floating 12 reads "12.000000". A test that cares about the type has to
		// look at the result itself.
		return *orv_result_get(result, RESULT_TEXT);
	}
};

struct item_case
{
	const char* key;
	// May be null where the expected text depends on the host; the loop using such a case must
	// then work it out itself.
	const char* expected;
};

TEST_F(perf_items, perf_counter_checks_its_parameters)
{
	// The interval fails in two ways. 2147483648 does not fit a signed 32-bit integer and is an
	// invalid parameter, while 2147483647 parses and is then refused as out of range, like 0 and
	// 901. An empty interval counts as one not given.
	for (const item_case& c : {
				 item_case{"perf_counter[\\System\\Processes,1,2]", "FAIL: Too many parameters."},
				 item_case{"perf_counter[]", "FAIL: Invalid first parameter."},
				 item_case{"perf_counter[,5]", "FAIL: Invalid first parameter."},
				 item_case{"perf_counter[\\System\\Processes,x]", "FAIL: Invalid second parameter."},
				 item_case{"perf_counter[\\System\\Processes,-1]", "FAIL: Invalid second parameter."},
				 item_case{"perf_counter[\\System\\Processes,2147483648]", "FAIL: Invalid second parameter."},
				 item_case{"perf_counter[\\System\\Processes,0]", "FAIL: Interval out of range."},
				 item_case{"perf_counter[\\System\\Processes,901]", "FAIL: Interval out of range."},
				 item_case{"perf_counter[\\System\\Processes,2147483647]", "FAIL: Interval out of range."},
				 item_case{"perf_counter[System]", "FAIL: Invalid performance counter path."},
				 item_case{"perf_counter[\\No\\Such]", "FAIL: Invalid performance counter format."},
				 item_case{"perf_counter[\\System\\Processes]", "12.000000"},
				 item_case{"perf_counter[\\System\\Processes,]", "12.000000"},
			 })
	{
		EXPECT_EQ(c.expected, answer(perf_counter_metric, c.key)) << c.key;
	}
}

TEST_F(perf_items, perf_counter_answers_once_then_averages)
{
	EXPECT_EQ("12.000000", answer(perf_counter_metric, "perf_counter[\\System\\Processes,2]"));
	// The first request is answered at once with 12. After the ticks an interval of 2 averages 12
	// and 14 to 13, while an interval of 1 gives 14.
	tick(2);
	EXPECT_EQ("13.000000", answer(perf_counter_metric, "perf_counter[\\System\\Processes,2]"));
	EXPECT_EQ("14.000000", answer(perf_counter_metric, "perf_counter[\\System\\Processes,1]"));
}

TEST_F(perf_items, user_perf_counter_reads_a_definition)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_perf_counters_load({"procs,\"\\System\\Processes\",2"}, error)) << error;
	// Loading a definition also adds an alias, so the short name "procs" resolves to the full item
	// key.
	EXPECT_STREQ("__UserPerfCounter[procs]", orv_resolve_alias("procs"));

	for (const item_case& c : {
				 item_case{"__UserPerfCounter", "FAIL: Invalid number of parameters."},
				 item_case{"__UserPerfCounter[a,b]", "FAIL: Invalid number of parameters."},
				 item_case{"__UserPerfCounter[]", "FAIL: Invalid first parameter."},
				 item_case{"__UserPerfCounter[other]", "FAIL: Unknown performance counter name: other."},
				 item_case{"__UserPerfCounter[procs]", "12.000000"},
			 })
	{
		EXPECT_EQ(c.expected, answer(user_perf_counter_metric, c.key)) << c.key;
	}

	tick(2);
	EXPECT_EQ("13.000000", answer(user_perf_counter_metric, "__UserPerfCounter[procs]"));
}

TEST_F(perf_items, uptime_and_users_read_counters_by_index)
{
	EXPECT_EQ("FAIL: Cannot obtain system information.", answer(system_uptime, "system.uptime"));

	pdh.set_name(2, "System");
	pdh.set_name(674, "System Up Time");
	pdh.set_name(2176, "Terminal Services");
	pdh.set_name(2178, "Total Sessions");
	pdh.add_path_values("\\System\\System Up Time", {86400});
	pdh.add_path_values("\\Terminal Services\\Total Sessions", {3});
	// The failed request above ran before these names were set, so the name cache is cleared
	// before the items are asked again.
	orv_counter_name_cache_clear();

	orv_item_request request;
	orv_metric_result result;
	ASSERT_EQ(SUCCEED, orv_parse_item_request("system.uptime", request));
	ASSERT_EQ(METRIC_OK, system_uptime(request, result));
	// Checked on the result itself, since answer() would hide that uptime is an unsigned integer.
	EXPECT_EQ(RESULT_UINT64, result.present);
	EXPECT_EQ(86400u, result.uint_value);

	EXPECT_EQ("3.000000", answer(system_users_num, "system.users.num"));
}

TEST_F(perf_items, cpu_items_need_the_collector)
{
	// Five parameters are too many for the utilisation and load items, yet the collector message
	// comes back: that check is made before the parameters are looked at.
	for (orv_metric_handler handler : {system_cpu_util, system_cpu_load, system_cpu_discovery})
		EXPECT_EQ("FAIL: Collector is not started.", answer(handler, "x[a,b,c,d,e]"));

	EXPECT_EQ(std::to_string(orv_cpu_count()), answer(system_cpu_num, "system.cpu.num"));

	for (const item_case& c : {
				 item_case{"system.cpu.num[online]", nullptr},
				 item_case{"system.cpu.num[offline]", "FAIL: Invalid first parameter."},
				 item_case{"system.cpu.num[online,x]", "FAIL: Too many parameters."},
			 })
	{
		if (nullptr != c.expected)
			EXPECT_EQ(c.expected, answer(system_cpu_num, c.key)) << c.key;
		else
			EXPECT_EQ(std::to_string(orv_cpu_count()), answer(system_cpu_num, c.key));
	}
}

// Every processor group counts: a host of 64 and 8 processors has 72.
TEST_F(perf_items, cpu_num_counts_every_processor_group)
{
	// The source stays in force until replaced, so the answer is kept and the source put back
	// before the comparison.
	orv_cpu_set_groups_source([] { return std::vector<int>{64, 8}; });
	const std::string answered = answer(system_cpu_num, "system.cpu.num");
	orv_cpu_set_groups_source(nullptr);

	EXPECT_EQ("72", answered);
}

class cpu_items : public perf_items
{
protected:
	int cpus = 0;

	void SetUp() override
	{
		perf_items::SetUp();
		cpus = orv_cpu_count();
		pdh.set_name(238, "Processor");
		pdh.set_name(6, "% Processor Time");
		pdh.set_name(2, "System");
		pdh.set_name(44, "Processor Queue Length");
		pdh.add_path("\\Processor(_Total)\\% Processor Time", {{0}, {25}}, true);
		// Processor n ends at the value n, so an answer shows which processor it was read from.
		for (int n = 0; n < cpus; n++)
			pdh.add_path("\\Processor(" + std::to_string(n) + ")\\% Processor Time", {{0}, {n}}, true);
		pdh.add_path_values("\\System\\Processor Queue Length", {4});
		init_collector_data();
		// The names and paths are in place before the collector starts; TearDown undoes the steps
		// in reverse order.
		ASSERT_EQ(SUCCEED, init_cpu_collector());
	}

	void TearDown() override
	{
		free_cpu_collector();
		free_collector_data();
		perf_items::TearDown();
	}
};

TEST_F(cpu_items, check_parameters_and_answer_averages)
{
	const std::string last = std::to_string(cpus - 1);

	// No sample has been taken yet, so even a valid key fails until the ticks below.
	EXPECT_EQ("FAIL: Performance counter is not ready.", answer(system_cpu_util, "system.cpu.util"));
	tick(2);

	for (const item_case& c : {
				 item_case{"system.cpu.util", "25.000000"},
				 item_case{"system.cpu.util[all,system,avg1]", "25.000000"},
				 item_case{"system.cpu.util[,,avg15]", "25.000000"},
				 item_case{"system.cpu.util[0,,avg5]", "0.000000"},
				 item_case{"system.cpu.util[a]", "FAIL: Invalid first parameter."},
				 item_case{"system.cpu.util[-1]", "FAIL: Invalid first parameter."},
				 item_case{"system.cpu.util[,user]", "FAIL: Invalid second parameter."},
				 item_case{"system.cpu.util[,,avg2]", "FAIL: Invalid third parameter."},
				 item_case{"system.cpu.util[,,,]", "FAIL: Too many parameters."},
				 item_case{"system.cpu.load", "4.000000"},
				 item_case{"system.cpu.load[all,avg15]", "4.000000"},
				 item_case{"system.cpu.load[x]", "FAIL: Invalid first parameter."},
				 item_case{"system.cpu.load[,avg3]", "FAIL: Invalid second parameter."},
				 item_case{"system.cpu.load[,,]", "FAIL: Too many parameters."},
			 })
	{
		// Both items share one table, so the key's prefix picks the handler to call.
		const bool load = std::string(c.key).starts_with("system.cpu.load");
		EXPECT_EQ(c.expected, answer(load ? system_cpu_load : system_cpu_util, c.key)) << c.key;
	}

	// Processor numbers run from 0 to cpus - 1: the last one answers its own number, and the count
	// itself is refused.
	EXPECT_EQ(std::to_string(cpus - 1) + ".000000", answer(system_cpu_util, ("system.cpu.util[" + last + "]").c_str()));
	EXPECT_EQ("FAIL: Invalid first parameter.",
			answer(system_cpu_util, ("system.cpu.util[" + std::to_string(cpus) + "]").c_str()));
	// The queue length of 4 is divided by the processor count, so 8 processors would give
	// "0.500000".
	EXPECT_EQ(std::to_string(4.0 / cpus), answer(system_cpu_load, "system.cpu.load[percpu]"));
}

TEST_F(cpu_items, discovery_shows_each_processor_state)
{
	auto expected = [&](const char* status) {
		std::string json = "{\"data\":[";
		for (int n = 0; n < cpus; n++)
		{
			json += 0 == n ? "" : ",";
			json += "{\"{#CPU.NUMBER}\":" + std::to_string(n) + ",\"{#CPU.STATUS}\":\"" + status + "\"}";
		}
		return json + "]}";
	};

	// The state follows the samples: unknown before the first tick, offline after one, online
	// after two.
	EXPECT_EQ(expected("unknown"), answer(system_cpu_discovery, "system.cpu.discovery"));
	tick();
	EXPECT_EQ(expected("offline"), answer(system_cpu_discovery, "system.cpu.discovery"));
	tick();
	EXPECT_EQ(expected("online"), answer(system_cpu_discovery, "system.cpu.discovery"));
}

using perf_counter_values = perf_items;

TEST_F(perf_counter_values, are_checked_in_order)
{
	const std::string long_name(2048, 'n');

	// Each value breaks at a different check, and the message shows which one came first. The
	// eight digits of 12345678 fail as unparsable, while 901 and "1x" get as far as the range
	// check.
	for (const item_case& c : {
				 item_case{"a,\"\\System\\Processes\",30,x", "Required parameter missing."},
				 item_case{"\"a,\"\\System\\Processes\",30", "Cannot parse key."},
				 item_case{"a", "Cannot parse counter path."},
				 item_case{"a,\"\\System\\Processes\"", "Cannot parse interval."},
				 item_case{"a,\"\\System\\Processes\",12345678", "Cannot parse interval."},
				 item_case{"a,System,30", "Invalid counter path."},
				 item_case{"a,\"\\System\\Processes\",0", "Interval out of range."},
				 item_case{"a,\"\\System\\Processes\",901", "Interval out of range."},
				 item_case{"a,\"\\System\\Processes\",1x", "Interval out of range."},
				 item_case{"a,\"\\No\\Such\",30", "Invalid performance counter format."},
			 })
	{
		std::string error;
		EXPECT_EQ(FAIL, orv_perf_counters_load({c.key}, error)) << c.key;
		EXPECT_EQ(orv_format("cannot add performance counter \"%s\": %s", c.key, c.expected), error) << c.key;
	}

	std::string error;
	const std::string long_value = long_name + ",\"\\System\\Processes\",30";
	EXPECT_EQ(FAIL, orv_perf_counters_load({long_value}, error));
	EXPECT_EQ("cannot add performance counter \"" + long_value + "\": Cannot parse key.", error);
	// None of the refused definitions may leave an alias behind.
	EXPECT_TRUE(orv_alias_names().empty());
}

TEST_F(perf_counter_values, take_a_localised_path_as_utf8)
{
	const std::string path = "\\Процессор(_Total)\\% загруженности процессора";
	pdh.add_path_values(path, {7});

	std::string error;
	ASSERT_EQ(SUCCEED, orv_perf_counters_load({"cpu,\"" + path + "\",60"}, error)) << error;
	tick();
	EXPECT_EQ("7.000000", answer(user_perf_counter_metric, "__UserPerfCounter[cpu]"));
}

TEST_F(perf_counter_values, load_stops_at_a_bad_one_with_its_message)
{
	std::string error;

	ASSERT_EQ(SUCCEED, orv_perf_counters_load({"p1,\"\\System\\Processes\",30"}, error)) << error;
	EXPECT_STREQ("__UserPerfCounter[p1]", orv_resolve_alias("p1"));

	// Loading is not all or nothing: p2, ahead of the bad entry, stays registered, and p4, after
	// it, is not reached. A name without an alias resolves to itself, hence the plain "p4".
	EXPECT_EQ(FAIL, orv_perf_counters_load({"p2,\"\\System\\Processes\",30", "p3,\"\\System\\Processes\",901",
			"p4,\"\\System\\Processes\",30"}, error));
	EXPECT_EQ("cannot add performance counter \"p3,\"\\System\\Processes\",901\": Interval out of range.", error);
	EXPECT_STREQ("__UserPerfCounter[p2]", orv_resolve_alias("p2"));
	EXPECT_STREQ("p4", orv_resolve_alias("p4"));

	// A name an Alias already holds gives the alias message alone.
	std::string alias_error;
	ASSERT_EQ(SUCCEED, orv_alias_add("taken", "agent.ping", alias_error)) << alias_error;
	EXPECT_EQ(FAIL, orv_perf_counters_load({"taken,\"\\System\\Processes\",30"}, error));
	EXPECT_EQ("failed to add Alias \"taken\": duplicate name", error);
}
}  // namespace
