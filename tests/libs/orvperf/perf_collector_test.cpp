// The collector against the fake helper: sampling, the record states, the
// re-add of inactive counters, reads by counter, name and path, and handles.
#include "perf_fixture.h"

#include <chrono>
#include <thread>

namespace
{
// In these tests this path is scripted as an instant value, which one sample makes ready, and the
// network path below as a rate, which needs two.
constexpr char processes[] = "\\System\\Processes";
constexpr char bytes[] = "\\Network Interface(eth0)\\Bytes Total/sec";
// read() and read_path() return either the value or the error text as one string, so this text can
// be compared in the same way as num().
constexpr char not_ready[] = "Performance counter is not ready.";

using collector = perf_fixture;

TEST_F(collector, an_instant_counter_is_active_after_one_sample)
{
	pdh.add_path_values(processes, {10, 20, 30, 40});
	orv_perf_counter* counter = add(processes, 3);

	EXPECT_EQ(orv_perf_state::added, counter->state);
	EXPECT_EQ(not_ready, read(counter, 3));

	tick();
	EXPECT_EQ(orv_perf_state::active, counter->state);
	EXPECT_EQ(num(10), read(counter, 3));

	// Four samples meet a history of three, so the 10 is pushed out. A shorter window averages
	// only the newest values: (30 + 40) / 2 is 35.
	tick(3);
	EXPECT_EQ(num(30), read(counter, 3));  // 20, 30, 40
	EXPECT_EQ(num(40), read(counter, 1));
	EXPECT_EQ(num(35), read(counter, 2));
}

TEST_F(collector, a_rate_counter_waits_for_its_second_sample_without_calculating)
{
	pdh.add_path_values(bytes, {100, 150, 250}, true);
	orv_perf_counter* counter = add(bytes, 60);

	tick();
	EXPECT_EQ(orv_perf_state::waiting, counter->state);
	// The counter must not ask the helper for a rate while it holds a single raw sample, hence the
	// check on calls and not only on the state.
	EXPECT_EQ(0, pdh.calculate_calls(bytes));
	EXPECT_EQ(not_ready, read(counter, 60));

	tick();
	EXPECT_EQ(orv_perf_state::active, counter->state);
	EXPECT_EQ(num(50), read(counter, 60));

	// The rates are 150 - 100 = 50 and 250 - 150 = 100 over one second each, and their average is
	// 75.
	tick();
	EXPECT_EQ(num(75), read(counter, 60));
}

TEST_F(collector, one_failing_counter_stops_neither_the_others_nor_its_own_history)
{
	pdh.add_path_values(processes, {1, 2, 3, 4, 5, 6});
	// Two kinds of soft failure are mixed here: a bad status on the raw sample itself, and a good
	// raw sample whose calculation is refused. Neither may deactivate the counter or add to its
	// history.
	pdh.add_path(bytes, {{0}, {10}, {20, ORV_PDH_CSTATUS_NO_INSTANCE}, {30, 0, ORV_PDH_CALC_NEGATIVE_VALUE},
			{40, ORV_PDH_CSTATUS_INVALID_DATA}, {50, 0, ORV_PDH_CALC_NEGATIVE_DENOMINATOR}, {60}}, true);
	orv_perf_counter* steady = add(processes, 10);
	orv_perf_counter* flaky = add(bytes, 10);

	tick(2);
	ASSERT_EQ(num(10), read(flaky, 10));

	// No instance, a negative value, invalid data, a negative denominator.
	tick(4);
	EXPECT_EQ(orv_perf_state::active, flaky->state);
	// Two samples gave one rate, and the four failures added nothing, so the last good value is
	// still the answer while the other counter gained a value on every tick.
	EXPECT_EQ(1, flaky->ring.count());
	EXPECT_EQ(num(10), read(flaky, 10));
	EXPECT_EQ(6, steady->ring.count());
	EXPECT_EQ(num(6), read(steady, 1));

	// It recovers with the history it had: 60 - 50 over one second.
	tick();
	// The raw values climb by 10 each second, so the new rate is 10 like the first one. The count
	// of 2 is what shows that a new value was stored.
	EXPECT_EQ(2, flaky->ring.count());
	EXPECT_EQ(num(10), read(flaky, 1));
}

TEST_F(collector, a_rate_counter_recovering_from_a_missed_sample_spans_the_gap)
{
	// The 999 comes with a bad status and must not become the base of the next rate, which would
	// then be computed from 999 down to 50.
	pdh.add_path(bytes, {{0}, {10}, {999, ORV_PDH_CSTATUS_NO_INSTANCE}, {50}}, true);
	orv_perf_counter* counter = add(bytes, 10);

	tick(4);

	// 10 then (50 - 10) over the two seconds since the last good sample.
	EXPECT_EQ(num(20), read(counter, 1));
	// The missed second leaves no placeholder in the history: four ticks give two rates, one from
	// the second sample and one from the fourth.
	EXPECT_EQ(2, counter->ring.count());
}

TEST_F(collector, a_hard_failure_deactivates_the_counter_until_it_is_added_again)
{
	// An invalid handle is a hard failure, unlike the missing instance or invalid data above: it
	// drops the history and stops the sampling.
	pdh.add_path(processes, {{5}, {6, 0, ORV_PDH_INVALID_HANDLE}, {7}});
	orv_perf_counter* counter = add(processes, 10);

	tick();
	ASSERT_EQ(num(5), read(counter, 10));

	tick();
	EXPECT_EQ(orv_perf_state::inactive, counter->state);
	EXPECT_EQ(0, counter->ring.count());
	EXPECT_EQ(not_ready, read(counter, 10));

	// Inactive counters are not sampled until the re-add, 600 seconds after
	// the collector started.
	tick(598);
	// The two ticks before took the clock from 1000000 to 1000002, and these 598 collected at
	// 1000002 up to 1000599. The next one runs at 1000600, exactly 600 seconds after the start, so
	// one tick more or less here would miss the boundary.
	EXPECT_EQ(orv_perf_state::inactive, counter->state);

	tick();
	EXPECT_EQ(orv_perf_state::active, counter->state);
	EXPECT_EQ(num(7), read(counter, 10));
}

TEST_F(collector, a_failed_collection_clears_every_history)
{
	pdh.add_path_values(processes, {1, 2, 3});
	pdh.add_path_values(bytes, {0, 10, 20, 30}, true);
	orv_perf_counter* a = add(processes, 5);
	orv_perf_counter* b = add(bytes, 5);

	tick(2);
	ASSERT_EQ(orv_perf_state::active, b->state);

	// The failure is limited to one call, so the collection after the re-add succeeds. It hits the
	// query as a whole, which is why both counters lose their history and not just one.
	pdh.fail(orv_pdh_call::collect, ORV_PDH_NO_DATA, 1);
	tick();

	for (orv_perf_counter* counter : {a, b})
	{
		EXPECT_EQ(orv_perf_state::inactive, counter->state);
		EXPECT_EQ(0, counter->ring.count());
	}

	// Both come back from an empty history at the re-add.
	perf_test_clock::now += ORV_PERF_READD_SECONDS;
	tick();
	EXPECT_EQ(orv_perf_state::active, a->state);
	EXPECT_EQ(1, a->ring.count());
	// The raw samples from before the failure are gone as well, so the rate counter has to wait
	// for two new ones, while the instant counter is ready after one.
	EXPECT_EQ(orv_perf_state::waiting, b->state);
	tick();
	EXPECT_EQ(orv_perf_state::active, b->state);
	EXPECT_EQ(1, b->ring.count());
}

TEST_F(collector, a_missing_instance_is_accepted_and_added_again_later)
{
	pdh.add_path_values(processes, {4});
	pdh.set_validate_status(processes, ORV_PDH_CSTATUS_NO_INSTANCE);
	orv_perf_counter* counter = add(processes, 5);

	// The caller gets a valid counter although the helper holds nothing for it yet. An instance
	// that appears later is then picked up by the periodic re-add.
	EXPECT_EQ(orv_perf_state::inactive, counter->state);
	EXPECT_EQ(0, pdh.open_counters());

	pdh.set_validate_status(processes, 0);
	perf_test_clock::now += ORV_PERF_READD_SECONDS;
	tick();
	EXPECT_EQ(orv_perf_state::active, counter->state);
	EXPECT_EQ(1, pdh.open_counters());
}

TEST_F(collector, an_invalid_path_is_refused_and_not_kept)
{
	std::string error;

	EXPECT_EQ(nullptr, add_perf_counter(nullptr, "\\No\\Such", 5, error));
	EXPECT_EQ("Invalid performance counter format.", error);
	// A request by path goes through the same refusal and passes its text on, and no counter is
	// left behind by either attempt.
	EXPECT_EQ("Invalid performance counter format.", read_path("\\No\\Such", 5));
	EXPECT_EQ(0, pdh.open_counters());
}

TEST_F(collector, adding_finds_existing_counters)
{
	pdh.add_path_values(processes, {1});

	orv_perf_counter* named = add(processes, 5, "procs");
	EXPECT_EQ(named, add(processes, 7, "procs"));     // by name, whatever the path and interval
	orv_perf_counter* plain = add(processes, 5);      // never a named one
	EXPECT_NE(named, plain);
	EXPECT_EQ(plain, add(processes, 5));
	EXPECT_NE(plain, add(processes, 6));
	// The three are the named one, the unnamed one with interval 5 and the unnamed one with
	// interval 6. For unnamed counters path and interval must both match.
	EXPECT_EQ(3, pdh.open_counters());
}

TEST_F(collector, a_request_by_path_leaves_a_named_counter_alone)
{
	pdh.add_path_values(processes, {1, 2, 3, 4});
	orv_perf_counter* named = add(processes, 2, "procs");

	tick(3);
	ASSERT_EQ(num(2.5), read(named, 2));

	// The request adds an unnamed counter of its own and answers at once.
	EXPECT_EQ(num(1), read_path(processes, 60));
	// Had the request for 60 seconds been served by the named counter, its interval would have
	// grown and its average would have become 2 over 1, 2 and 3.
	EXPECT_EQ(2, named->interval);
	EXPECT_EQ(2, pdh.open_counters());

	double value = 0;
	std::string error;
	ASSERT_EQ(SUCCEED, get_perf_counter_value_by_name("procs", value, error));
	EXPECT_EQ(num(2.5), num(value));
}

TEST_F(collector, a_request_by_path_answers_once_then_averages_and_grows_the_history)
{
	pdh.add_path_values(processes, {7, 1, 2, 3, 4, 5, 6});

	// Not collected yet: a one-shot value from a private query.
	EXPECT_EQ(num(7), read_path(processes, 2));
	EXPECT_EQ(1, pdh.open_counters());
	EXPECT_EQ(1, pdh.open_queries());
	EXPECT_TRUE(perf_test_clock::sleeps.empty());

	// The one-shot value came from another query, so the collected counter starts at 7 itself. Its
	// two-second history then drops the 7 and holds 1 and 2, an average of 1.5.
	tick(3);
	EXPECT_EQ(num(1.5), read_path(processes, 2));

	// A longer window grows the same counter; what it holds stays.
	EXPECT_EQ(num(1.5), read_path(processes, 60));
	EXPECT_EQ(1, pdh.open_counters());
	tick(2);
	EXPECT_EQ(num(2.5), read_path(processes, 60));  // 1, 2, 3, 4
}

TEST_F(collector, a_one_shot_rate_takes_a_second_sample)
{
	pdh.add_path_values(bytes, {100, 130}, true);

	EXPECT_EQ(num(30), read_path(bytes, 1));
	// The wait goes through the replaced sleep function, which moves the test clock by one second.
	// The rate is therefore (130 - 100) / 1 without any real delay.
	EXPECT_EQ(std::vector<unsigned>{1000}, perf_test_clock::sleeps);
	EXPECT_EQ(1, pdh.calculate_calls(bytes));
	EXPECT_EQ(1, pdh.open_counters());
}

TEST_F(collector, a_failed_one_shot_leaves_no_handle_behind)
{
	pdh.add_path_values(processes, {1});
	pdh.fail(orv_pdh_call::get_raw, ORV_PDH_INVALID_HANDLE, 1);

	double value = 0;
	std::string error;

	// The one-shot read fails without a text of its own.
	EXPECT_EQ(FAIL, get_perf_counter_value_by_path(processes, 1, value, error));
	EXPECT_EQ("", error);
	// What stays open is the counter added for later collections and the collector's own query.
	// The private query of the one-shot read has to be closed on the failure path too.
	EXPECT_EQ(1, pdh.open_counters());
	EXPECT_EQ(1, pdh.open_queries());
}

TEST_F(collector, requests_by_path_cannot_add_counters_without_bound)
{
	auto path = [](int i) { return "\\Process(p" + std::to_string(i) + ")\\Handle Count"; };

	// One path more than the limit is scripted, so the last request is refused for the limit and
	// not for an unknown path.
	for (int i = 0; i <= ORV_PERF_MAX_BY_PATH; i++)
		pdh.add_path_values(path(i), {i});

	// The string made by path(i) lives until the end of the full expression, so the pointer from
	// c_str() stays valid during the call.
	for (int i = 0; i < ORV_PERF_MAX_BY_PATH; i++)
		ASSERT_EQ(num(i), read_path(path(i).c_str(), 1));

	EXPECT_EQ("Cannot add more than 500 performance counters by path.",
			read_path(path(ORV_PERF_MAX_BY_PATH).c_str(), 1));
	EXPECT_EQ(ORV_PERF_MAX_BY_PATH, pdh.open_counters());

	// Paths already there still answer, and counters of the configuration
	// are not limited.
	tick();
	EXPECT_EQ(num(3), read_path(path(3).c_str(), 1));
	add(path(ORV_PERF_MAX_BY_PATH).c_str(), 5, "configured");
	EXPECT_EQ(ORV_PERF_MAX_BY_PATH + 1, pdh.open_counters());
}

TEST_F(collector, reads_by_name)
{
	pdh.add_path_values(processes, {8, 2});
	add(processes, 2, "procs");

	double value = 0;
	std::string error;

	EXPECT_EQ(FAIL, get_perf_counter_value_by_name("other", value, error));
	EXPECT_EQ("Unknown performance counter name: other.", error);

	// Before the first sample: a one-shot value.
	ASSERT_EQ(SUCCEED, get_perf_counter_value_by_name("procs", value, error)) << error;
	EXPECT_EQ(8.0, value);

	// The collected history starts from the beginning of the script, untouched by the one-shot
	// read: (8 + 2) / 2 is 5.
	tick(2);
	ASSERT_EQ(SUCCEED, get_perf_counter_value_by_name("procs", value, error));
	EXPECT_EQ(5.0, value);
}

TEST_F(collector, release_removes_every_counter_and_the_query)
{
	pdh.add_path_values(processes, {1});
	pdh.add_path_values(bytes, {1}, true);
	add(processes, 5);
	orv_perf_counter* dropped = add(bytes, 5);
	add(bytes, 9, "b");

	drop_perf_counter(dropped);
	EXPECT_EQ(2, pdh.open_counters());

	// TearDown() releases the collector once more after this, so a release with nothing left to
	// free has to work.
	release_perf_collector();
	EXPECT_EQ(0, pdh.open_counters());
	EXPECT_EQ(0, pdh.open_queries());
	EXPECT_FALSE(perf_collector_started());
}

// A reader that asks while a collection runs gets its answer before the next
// collection, even when the collector samples back to back: its value is
// the one of the collection it waited for, not of a later one.
TEST_F(collector, a_waiting_reader_is_served_before_the_next_collection)
{
	std::string error;

	// Two threads compete in this test, so the lock must exist before the reader starts.
	ASSERT_EQ(SUCCEED, perf_collector_create_lock(error)) << error;
	pdh.add_path_values(processes, {1, 2, 3, 4, 5, 6, 7, 8, 9});
	orv_perf_counter* counter = add(processes, 9);

	for (int round = 0; round < 20; round++)
	{
		tick();

		// This has to be read before the lock is taken: it is the value the reader must get later.
		// In the first round it is 1, and the three ticks after the unlock collect 2, 3 and 4, any
		// of which would betray a reader served too late.
		const std::string expected = read(counter, 1);
		std::string seen;

		orv_perf_lock();  // the collection in progress

		std::thread reader([&] { seen = read(counter, 1); });

		// The unlock must not come before the reader is queued, or the round would not test the
		// hand-over. The deadline turns a reader that never queues into a failed check instead of
		// an endless loop.
		for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
				1 > orv_perf_lock_waiting() && std::chrono::steady_clock::now() < until;)
		{
			std::this_thread::yield();
		}

		ASSERT_EQ(1, orv_perf_lock_waiting());
		orv_perf_unlock();

		for (int i = 0; i < 3; i++)
			tick();

		// Joining first makes the reader's write to seen visible here and keeps the comparison
		// from racing with it.
		reader.join();
		ASSERT_EQ(expected, seen) << "round " << round;
	}
}

class collector_not_started : public perf_fixture
{
protected:
	// SetUp() calls this last, when the fake is already installed, so the failure can be scripted
	// before the collector tries to open its query.
	void start() override
	{
		pdh.fail(orv_pdh_call::open_query, ORV_PDH_FUNCTION_NOT_FOUND);
		ASSERT_EQ(FAIL, init_perf_collector());
	}
};

TEST_F(collector_not_started, every_read_says_so)
{
	constexpr char message[] = "Performance collector is not started.";
	pdh.add_path_values(processes, {1});
	std::string error;
	double value;

	EXPECT_EQ(nullptr, add_perf_counter(nullptr, processes, 5, error));
	EXPECT_EQ(message, error);
	EXPECT_EQ(message, read_path(processes, 5));
	// The started check has to come before any use of the counter, since the pointer is null here.
	EXPECT_EQ(message, read(nullptr, 5));
	// The text expected next equals the one already held, so without clearing it a call that sets
	// no error would pass unnoticed.
	error.clear();
	EXPECT_EQ(FAIL, get_perf_counter_value_by_name("x", value, error));
	EXPECT_EQ(message, error);
	tick();
	// A collection on a collector that did not start must return without reaching the helper.
	EXPECT_EQ(0, pdh.collect_calls());
}
}  // namespace
