// Running the items: values that reach the buffer, the schedule, items that
// become not supported and come back, the log kinds, the position values of
// log items, and a clock that goes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "active_checks.h"
#include "active_checks_test_util.h"

namespace
{
using namespace active_test;

// Runs items against the test metrics and reads the results from the value buffer. With a send
// interval of 3600 seconds and few values, what an item produced stays in the buffer, where
// values() can inspect it.
class ActiveChecksProcess : public ::testing::Test
{
protected:
	void SetUp() override
	{
		setup_test_metrics();
		init_active_metrics(st_);
	}

	void TearDown() override { orv_metrics_release(); }

	std::vector<std::string> run()
	{
		return stderr_lines([&] { process_active_checks(st_, "srv", 10051); });
	}

	// The buffered values as "key=value/state", in order.
	std::vector<std::string> values() const
	{
		std::vector<std::string> list;

		for (int i = 0; i < st_.buffer->count(); i++)
		{
			const buffer_element& el = st_.buffer->element(i);

			list.push_back(el.key + "=" + el.value.value_or("<none>") + "/" + std::to_string(el.state));
		}
		return list;
	}

	// at() throws on a wrong index, which gtest reports as a failed test instead of reading past
	// the end.
	active_metric& metric(size_t i) { return *st_.metrics.at(i); }

	// BufferSend is long enough that no send is ever due.
	active_checks_state st_{test_settings(100, 3600)};
};

// The test clock stands here until a test sets now_value(): a first run with an interval of 30
// expects nextcheck at t0 + 30.
constexpr int64_t t0 = 1700000000;

TEST_F(ActiveChecksProcess, DueItemsRunAndTheirValuesAreBufferedUnderKeyOrig)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_alias_add("my.ping", "agent.ping", error)) << error;
	add_check(st_, "test.text", "test.text", 30, 0, 0);
	add_check(st_, "agent.ping", "my.ping", 10, 0, 0);
	text_metric_value() = "value \"1\"";

	EXPECT_TRUE(run().empty());

	EXPECT_EQ((std::vector<std::string>{"test.text=value \"1\"/0", "my.ping=1/0"}), values());
	const buffer_element& el = st_.buffer->element(1);
	EXPECT_EQ("host1", el.host);
	// The buffered value keeps the flags the item had when it was taken, so it still says new,
	// while the run clears the flag on the item itself just after.
	EXPECT_EQ(ACTIVE_FLAG_NEW, el.flags);
	EXPECT_EQ(t0 + 30, metric(0).nextcheck);
	EXPECT_EQ(t0 + 10, metric(1).nextcheck);
	EXPECT_EQ(0, metric(0).flags & ACTIVE_FLAG_NEW);
	// The earliest of t0 + 30 and t0 + 10.
	EXPECT_EQ(t0 + 10, get_min_nextcheck(st_));

	// Not due yet: nothing runs and the schedule stays.
	now_value() = t0 + 9;
	run();
	EXPECT_EQ(2, st_.buffer->count());
	EXPECT_EQ(t0 + 10, metric(1).nextcheck);

	// An item is due when the clock equals its nextcheck, not only once it has passed. The next
	// time counts from the run: t0 + 10 plus 10.
	now_value() = t0 + 10;
	run();
	EXPECT_EQ((std::vector<std::string>{"test.text=value \"1\"/0", "my.ping=1/0", "my.ping=1/0"}), values());
	EXPECT_EQ(t0 + 20, metric(1).nextcheck);
	EXPECT_EQ(t0 + 20, get_min_nextcheck(st_));

	orv_aliases_free();
}

// A check that succeeds without a value is no failure: nothing is buffered or logged, the state
// stays normal and the schedule moves on by 30 seconds.
TEST_F(ActiveChecksProcess, ItemWithoutAValueSendsNothing)
{
	add_check(st_, "test.no_value", "test.no_value", 30, 0, 0);

	EXPECT_TRUE(run().empty());
	EXPECT_EQ(0, st_.buffer->count());
	EXPECT_EQ(ITEM_STATE_NORMAL, metric(0).state);
	EXPECT_EQ(t0 + 30, metric(0).nextcheck);
}

// Follows an item through failure, waiting and recovery. A check that fails without a message is
// reported as "Unknown error.", and an interval of 0 or below makes an item not supported even
// though its key works. The failure text is sent as the item's value.
TEST_F(ActiveChecksProcess, FailedItemIsNotSupportedUntilAListNamesItAgain)
{
	add_check(st_, "test.fail", "a", 30, 0, 0);
	add_check(st_, "test.silent_fail", "b", 30, 0, 0);
	add_check(st_, "no.such.key", "c", 30, 0, 0);
	add_check(st_, "test.text", "d", 0, 0, 0);
	add_check(st_, "test.text", "e", -5, 0, 0);

	EXPECT_EQ((std::vector<std::string>{"Warning: active check \"test.fail\" is not supported: Test failure.",
			"Warning: active check \"test.silent_fail\" is not supported: Unknown error.",
			"Warning: active check \"no.such.key\" is not supported: Unsupported item key.",
			"Warning: active check \"test.text\" is not supported: Incorrect update interval.",
			"Warning: active check \"test.text\" is not supported: Incorrect update interval."}), run());
	EXPECT_EQ((std::vector<std::string>{"a=Test failure./1", "b=Unknown error./1", "c=Unsupported item key./1",
			"d=Incorrect update interval./1", "e=Incorrect update interval./1"}), values());

	for (size_t i = 0; i < st_.metrics.size(); i++)
	{
		EXPECT_EQ(ITEM_STATE_NOTSUPPORTED, metric(i).state);
		EXPECT_EQ(0, metric(i).retry_unsupported);
		// Still new: the item has had no successful check.
		EXPECT_NE(0, metric(i).flags & ACTIVE_FLAG_NEW);
	}
	// Items that wait for the next list do not count towards the next check time, and when no
	// others are left the result is FAIL.
	EXPECT_EQ(FAIL, get_min_nextcheck(st_));

	// Due again, but waiting for the next list.
	now_value() = t0 + 100;
	// No item runs although all intervals have passed, so a failing item does not repeat its
	// message with every interval.
	EXPECT_TRUE(run().empty());
	EXPECT_EQ(5, st_.buffer->count());

	// The next list names "a" again, now resolving to a working key.
	add_check(st_, "test.text", "a", 30, 0, 0);
	// Only "a" was named again, so it alone may run. The interval is still 30, so the nextcheck of
	// t0 + 30 set by the failed run stays; the clock is at t0 + 100, which makes the item due.
	EXPECT_EQ(1, metric(0).retry_unsupported);
	EXPECT_EQ(t0 + 30, get_min_nextcheck(st_));

	EXPECT_TRUE(run().empty());
	EXPECT_EQ("a=text value/0", values().back());
	// Five failures plus the one new value: the other four items stayed silent.
	EXPECT_EQ(6, st_.buffer->count());
	EXPECT_EQ(ITEM_STATE_NORMAL, metric(0).state);
	EXPECT_EQ(0, metric(0).retry_unsupported);
	EXPECT_EQ(0, metric(0).flags & ACTIVE_FLAG_NEW);
}

// Wrong parameters are used because each kind words them for itself and no log file or event log
// has to exist. The position given to add_check, 500 with its mtime, must come back unchanged with
// the error, since nothing was read.
TEST_F(ActiveChecksProcess, LogKindsGoToTheirOwnChecksAndCarryTheirPosition)
{
	struct
	{
		const char* key;
		const char* message;
		unsigned char kind;
	} cases[] = {
		// Parameter errors: log file checks report them at once.
		{"log[/tmp/a.log,,,0]", "Invalid fourth parameter.", ACTIVE_FLAG_LOG},
		{"logrt[/tmp/a.log,,,,x]", "Invalid fifth parameter.", ACTIVE_FLAG_LOGRT},
		{"eventlog[System,,,,,0]", "Invalid sixth parameter.", ACTIVE_FLAG_EVENTLOG},
		{"eventlog_ext[System,,,,new]", "Invalid seventh parameter.", ACTIVE_FLAG_EVENTLOG_EXT},
	};

	for (const auto& c : cases)
		add_check(st_, c.key, c.key, 30, 500, 1699999000);

	run();

	// ASSERT, because the loop below reads four elements.
	ASSERT_EQ(4, st_.buffer->count());
	for (int i = 0; i < 4; i++)
	{
		SCOPED_TRACE(cases[i].key);

		const buffer_element& el = st_.buffer->element(i);
		EXPECT_EQ(cases[i].message, el.value.value_or("<none>"));
		EXPECT_EQ(ITEM_STATE_NOTSUPPORTED, el.state);
		EXPECT_EQ(500U, el.lastlogsize);
		EXPECT_EQ(1699999000, el.mtime);
		// Errors are not log lines: they may be dropped like any value.
		EXPECT_EQ(ACTIVE_FLAG_NEW | cases[i].kind, el.flags);
	}
}

// The decision goes in steps. A plain item never needs an update. A log item whose position (100,
// 10) differs from the last one sent does. If they are equal but the sent position differs from
// the one before the check (40), a buffered value already carries it. If all three agree, only the
// new flag or a changed state calls for an update.
TEST_F(ActiveChecksProcess, NeedMetaUpdateOnlyForLogItemsThatMovedOrChanged)
{
	struct
	{
		const char* name;
		unsigned char flags;
		unsigned char state;
		unsigned char old_state;
		uint64_t lastlogsize_sent;
		int64_t mtime_sent;
		uint64_t lastlogsize_last;
		int64_t mtime_last;
		int expected;
	} cases[] = {
		// The metric's position is 100, mtime 10.
		{"plain item never", ACTIVE_FLAG_NEW, 0, 1, 50, 10, 40, 10, FAIL},
		{"moved past the last value", ACTIVE_FLAG_LOG, 0, 0, 50, 10, 40, 10, SUCCEED},
		{"mtime moved past the last value", ACTIVE_FLAG_LOGRT, 0, 0, 100, 9, 100, 9, SUCCEED},
		{"last value holds the position", ACTIVE_FLAG_LOG, 0, 0, 100, 10, 40, 10, FAIL},
		{"nothing buffered, nothing changed", ACTIVE_FLAG_EVENTLOG, 0, 0, 100, 10, 100, 10, FAIL},
		{"nothing buffered, still new", ACTIVE_FLAG_EVENTLOG_EXT | ACTIVE_FLAG_NEW, 0, 0, 100, 10, 100, 10, SUCCEED},
		{"nothing buffered, state changed", ACTIVE_FLAG_LOG, 0, 1, 100, 10, 100, 10, SUCCEED},
		{"buffered, state changed", ACTIVE_FLAG_LOG, 0, 1, 100, 10, 40, 10, FAIL},
	};

	for (const auto& c : cases)
	{
		// The function is called on a record built by hand, so no list, run or buffer takes part.
		active_metric m;

		m.key = "k";
		m.flags = c.flags;
		m.state = c.state;
		m.log.lastlogsize = 100;
		m.log.mtime = 10;

		EXPECT_EQ(c.expected, need_meta_update(m, c.lastlogsize_sent, c.mtime_sent, c.old_state, c.lastlogsize_last,
				c.mtime_last)) << c.name;
	}
}

// Without the shift, a clock set back by an hour would leave the items idle until it caught up: a
// nextcheck of t0 + 30 would be 3630 seconds away. The time of the last send moves by the same
// amount, as the send interval is measured from it.
TEST_F(ActiveChecksProcess, ClockGoingBackShiftsTheScheduleAndTheLastSend)
{
	add_check(st_, "test.text", "a", 30, 0, 0);
	add_check(st_, "test.text", "b", 60, 0, 0);
	run();

	shift_active_schedule(st_, -3600);

	EXPECT_EQ(t0 + 30 - 3600, metric(0).nextcheck);
	EXPECT_EQ(t0 + 60 - 3600, metric(1).nextcheck);
	EXPECT_EQ(t0 - 3600, st_.buffer->lastsent());
}

// Values that are not sent yet must survive a new start of the list, so the buffer is compared by
// address and by count: the same object with its one value.
TEST_F(ActiveChecksProcess, InitKeepsTheBufferAndEmptiesTheList)
{
	add_check(st_, "test.text", "a", 30, 0, 0);
	add_global_regexp(st_.regexps, "r", "x", EXPR_SUBSTRING, ',', 1);
	run();

	const value_buffer* buffer = st_.buffer.get();

	init_active_metrics(st_);

	EXPECT_EQ(buffer, st_.buffer.get());
	EXPECT_EQ(1, st_.buffer->count());
	EXPECT_TRUE(st_.metrics.empty());
	EXPECT_TRUE(st_.regexps.empty());
}
}  // namespace
