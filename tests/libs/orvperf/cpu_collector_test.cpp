// The CPU counters: one per processor and the total, the queue length, and
// what readers see before, during and after the set-up.
#include "perf_fixture.h"

namespace
{
std::string processor_path(const std::string& instance)
{
	return "\\Processor(" + instance + ")\\% Processor Time";
}

constexpr char queue_path[] = "\\System\\Processor Queue Length";

class cpu_collector : public perf_fixture
{
protected:
	// The base set-up comes first because it installs the fake and starts the performance
	// collector. The names must be known before a test calls init_cpu_collector(), which fails
	// when a lookup does.
	void SetUp() override
	{
		perf_fixture::SetUp();
		pdh.set_name(238, "Processor");
		pdh.set_name(6, "% Processor Time");
		pdh.set_name(2, "System");
		pdh.set_name(44, "Processor Queue Length");
		init_collector_data();
	}

	// Undoes the set-up in reverse: the CPU counters go while the performance collector and the
	// fake are still there.
	void TearDown() override
	{
		free_cpu_collector();
		free_collector_data();
		perf_fixture::TearDown();
	}

	// Busy time as a rate: processor n gets n + 1 per second, the total 10.
	void script_processors(bool with_queue)
	{
		// The steps are raw totals one second apart, so 0, 10, 20 reads as 10 per second;
		// processor 2 goes 0, 3, 6 and reads as 3.
		pdh.add_path(processor_path("_Total"), {{0}, {10}, {20}, {30}}, true);
		for (int n = 0; n < orv_cpu_count(); n++)
			pdh.add_path(processor_path(std::to_string(n)), {{0}, {n + 1}, {2 * (n + 1)}}, true);
		if (with_queue)
			pdh.add_path_values(queue_path, {4, 2});
	}
};

TEST_F(cpu_collector, watches_every_processor_the_total_and_the_queue)
{
	const int cpus = orv_cpu_count();
	ASSERT_LT(0, cpus);
	ASSERT_EQ(cpus, cpu_collector_cpu_count());
	script_processors(true);

	EXPECT_FALSE(cpu_collector_started());
	ASSERT_EQ(SUCCEED, init_cpu_collector());
	EXPECT_TRUE(cpu_collector_started());
	// One counter for each processor, plus the total and the queue length.
	EXPECT_EQ(cpus + 2, pdh.open_counters());

	// Just added: every processor is unknown, and no value is ready.
	std::vector<int> states;
	ASSERT_EQ(SUCCEED, get_cpu_states(states));
	EXPECT_EQ(std::vector<int>(cpus, ORV_CPU_UNKNOWN), states);

	double value = 0;
	std::string error;
	EXPECT_EQ(FAIL, get_cpu_util(-1, 60, value, error));
	EXPECT_EQ("Performance counter is not ready.", error);

	// One sample: waiting for the second, shown offline.
	tick();
	ASSERT_EQ(SUCCEED, get_cpu_states(states));
	EXPECT_EQ(std::vector<int>(cpus, ORV_CPU_OFFLINE), states);
	// The queue length is an instant value, so it is ready after one sample, while the processor
	// rates need two.
	ASSERT_EQ(SUCCEED, get_cpu_load(60, value, error));
	EXPECT_EQ(4.0, value);

	tick();
	ASSERT_EQ(SUCCEED, get_cpu_states(states));
	EXPECT_EQ(std::vector<int>(cpus, ORV_CPU_ONLINE), states);
	ASSERT_EQ(SUCCEED, get_cpu_util(-1, 60, value, error)) << error;
	EXPECT_EQ(10.0, value);
	ASSERT_EQ(SUCCEED, get_cpu_util(cpus - 1, 900, value, error)) << error;
	EXPECT_EQ(cpus, value);
	// (4 + 2) / 2 = 3: the window of 300 seconds averages the two samples there are.
	ASSERT_EQ(SUCCEED, get_cpu_load(300, value, error));
	EXPECT_EQ(3.0, value);

	free_cpu_collector();
	EXPECT_FALSE(cpu_collector_started());
	EXPECT_EQ(0, pdh.open_counters());
}

TEST_F(cpu_collector, without_the_queue_counter_it_is_not_started)
{
	script_processors(false);

	EXPECT_EQ(FAIL, init_cpu_collector());
	EXPECT_FALSE(cpu_collector_started());

	double value = 0;
	std::string error;
	std::vector<int> states;
	EXPECT_EQ(FAIL, get_cpu_util(-1, 60, value, error));
	EXPECT_EQ("Collector is not started.", error);
	EXPECT_EQ(FAIL, get_cpu_states(states));

	// The count is taken after a release, even though the set-up failed. TearDown() then calls
	// free_cpu_collector() again, so it must tolerate repeated calls.
	free_cpu_collector();
	EXPECT_EQ(0, pdh.open_counters());
}

// A host with more than 64 processors has several processor groups: every
// processor of every group is counted and watched, each named by its group
// and its number in the group under the processor information object, whose
// localised name the helper gives for its English path.
class cpu_collector_groups : public cpu_collector
{
protected:
	static std::vector<int> two_groups() { return {3, 2}; }

	static constexpr char english[] = "\\Processor Information(_Total)\\% Processor Time";

	static std::string information_path(const std::string& instance)
	{
		return "\\Prozessorinformationen(" + instance + ")\\Prozessorzeit (%)";
	}

	void SetUp() override
	{
		orv_cpu_set_groups_source(two_groups);
		cpu_collector::SetUp();
		// The helper's full path names the computer.
		pdh.set_localized_path(english, "\\\\HOST" + information_path("_Total"));
	}

	void TearDown() override
	{
		cpu_collector::TearDown();
		orv_cpu_set_groups_source(nullptr);
	}
};

TEST_F(cpu_collector_groups, every_processor_of_every_group_is_watched)
{
	const std::vector<std::string> instances = {"_Total", "0,0", "0,1", "0,2", "1,0", "1,1"};
	for (std::size_t i = 0; i < instances.size(); i++)
		pdh.add_path(information_path(instances[i]), {{0}, {10 * static_cast<int64_t>(i)}, {20 * static_cast<int64_t>(i)}}, true);
	pdh.add_path_values(queue_path, {4});

	EXPECT_EQ(5, orv_cpu_count());
	EXPECT_EQ(5, cpu_collector_cpu_count());
	ASSERT_EQ(SUCCEED, init_cpu_collector());
	EXPECT_EQ(7, pdh.open_counters());

	tick(2);
	std::vector<int> states;
	ASSERT_EQ(SUCCEED, get_cpu_states(states));
	EXPECT_EQ(std::vector<int>(5, ORV_CPU_ONLINE), states);

	// Processor n is the n-th of the groups in order: 4 is the second of
	// group 1.
	struct
	{
		int cpu;
		double value;
	} const cases[] = {{-1, 0.0}, {0, 10.0}, {2, 30.0}, {3, 40.0}, {4, 50.0}};

	for (const auto& c : cases)
	{
		double value = 0;
		std::string error;
		ASSERT_EQ(SUCCEED, get_cpu_util(c.cpu, 60, value, error)) << c.cpu << ": " << error;
		EXPECT_EQ(c.value, value) << c.cpu;
	}
}

// Watching the processor object of one group would answer for some of the
// processors only: without the other object the set-up stops.
TEST_F(cpu_collector_groups, without_a_localised_name_the_set_up_stops)
{
	pdh.fail(orv_pdh_call::localize_path, ORV_PDH_CSTATUS_NO_OBJECT);
	script_processors(true);

	EXPECT_EQ(FAIL, init_cpu_collector());
	EXPECT_FALSE(cpu_collector_started());
	free_cpu_collector();
	EXPECT_EQ(0, pdh.open_counters());
}

TEST_F(cpu_collector, an_unknown_object_name_stops_the_set_up)
{
	script_processors(true);
	pdh.fail(orv_pdh_call::lookup_name, ORV_PDH_CSTATUS_NO_OBJECT);

	EXPECT_EQ(FAIL, init_cpu_collector());
	EXPECT_FALSE(cpu_collector_started());
	// Counted without a release first: a failed name lookup must leave nothing open.
	EXPECT_EQ(0, pdh.open_counters());
}
}  // namespace
