// The value buffer's accounting: what each value records, the order of the
// elements, which element a full buffer gives up, and the persistent half
// that is never given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "active_checks_test_util.h"
#include "value_buffer.h"

namespace
{
using namespace active_test;

// Compared with a whole captured line by contains(), so any change to the agent's wording, even
// one character, has to be made here too.
constexpr const char* refused = "Warning: buffer is full, cannot store persistent value";
constexpr const char* upload_failing =
		"Warning: active check data upload to [srv:10051] started to fail ([connect] connection refused)";

// One value: "key=value", persistent when it starts with "P:".
int add(value_buffer& buffer, const std::string& spec)
{
	// A search from position 0 backwards can match only at the very start, so "P:" later in the
	// text does not make a value persistent.
	const bool persistent = 0 == spec.rfind("P:", 0);
	const std::string body = persistent ? spec.substr(2) : spec;
	// The split is at the first '=': "P:a=1" gives key "a" and value "1". A spec without '=' would
	// use its whole body as both key and value, because npos + 1 wraps to 0.
	const std::string key = body.substr(0, body.find('='));
	const std::string value = body.substr(body.find('=') + 1);
	const unsigned char flags = persistent ? (ACTIVE_FLAG_PERSISTENT | ACTIVE_FLAG_LOG) : 0;

	// The pointers refer to strings that end with this function, while contents() reads the
	// elements later, so the tests rely on the buffer keeping its own copies.
	return buffer.process_value("srv", 10051,
			{.host = "host1", .key = key.c_str(), .value = value.c_str(), .flags = flags});
}

// The elements in the same notation, space-separated.
std::string contents(const value_buffer& buffer)
{
	std::string text;

	for (int i = 0; i < buffer.count(); i++)
	{
		const buffer_element& el = buffer.element(i);

		text += (text.empty() ? "" : " ") + std::string(0 != (el.flags & ACTIVE_FLAG_PERSISTENT) ? "P:" : "") +
				el.key + "=" + el.value.value_or("<none>");
	}

	return text;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
	return lines.end() != std::find(lines.begin(), lines.end(), line);
}

TEST(ValueBufferAccounting, ElementRecordsEveryFieldAndTheTimeItWasBuffered)
{
	const active_checks_settings settings = test_settings();
	value_buffer buffer(settings);
	// These numbers sit at or near the top of their unsigned types, and 4000000000 does not fit a
	// signed 32-bit integer, so a narrower or signed field on the way would change them.
	const uint64_t lastlogsize = 18446744073709551615ULL;
	const int64_t mtime = 1699999999;
	const uint32_t timestamp = 4000000000U;
	const uint16_t severity = 65535;
	const uint32_t eventid = 4294967295U;

	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "eventlog[System]", .value = "message", .state = ITEM_STATE_NOTSUPPORTED,
					.lastlogsize = lastlogsize, .mtime = mtime, .timestamp = timestamp, .source = "Disk",
					.severity = severity, .logeventid = eventid,
					.flags = ACTIVE_FLAG_EVENTLOG | ACTIVE_FLAG_PERSISTENT}));
	// Leaves out everything but host, key and flags, so that the second element shows the
	// defaults: no value or source, and zero in the numeric fields.
	ASSERT_EQ(SUCCEED,
			buffer.process_value("srv", 10051, {.host = "host2", .key = "agent.ping", .flags = ACTIVE_FLAG_NEW}));

	ASSERT_EQ(2, buffer.count());
	EXPECT_EQ(1, buffer.pcount());

	const buffer_element& full = buffer.element(0);
	EXPECT_EQ("host1", full.host);
	EXPECT_EQ("eventlog[System]", full.key);
	EXPECT_EQ("message", full.value.value_or("<none>"));
	EXPECT_EQ(ITEM_STATE_NOTSUPPORTED, full.state);
	EXPECT_EQ(lastlogsize, full.lastlogsize);
	EXPECT_EQ(mtime, full.mtime);
	EXPECT_EQ(timestamp, full.timestamp);
	EXPECT_EQ("Disk", full.source.value_or("<none>"));
	EXPECT_EQ(severity, full.severity);
	EXPECT_EQ(eventid, full.logeventid);
	// The test clock stands still at 1700000000 while the nanoseconds go up with each value, 1
	// here and 2 for the next, so values of the same second stay distinct.
	EXPECT_EQ(1700000000, full.clock);
	EXPECT_EQ(1, full.ns);
	EXPECT_EQ(ACTIVE_FLAG_EVENTLOG | ACTIVE_FLAG_PERSISTENT, full.flags);

	const buffer_element& bare = buffer.element(1);
	EXPECT_EQ("host2", bare.host);
	EXPECT_FALSE(bare.value.has_value());
	EXPECT_FALSE(bare.source.has_value());
	EXPECT_EQ(0U, bare.lastlogsize);
	EXPECT_EQ(0, bare.mtime);
	EXPECT_EQ(0U, bare.timestamp);
	EXPECT_EQ(0, bare.severity);
	EXPECT_EQ(0U, bare.logeventid);
	EXPECT_EQ(2, bare.ns);
	EXPECT_EQ(ACTIVE_FLAG_NEW, bare.flags);

	// Nothing was due: no connection was made.
	EXPECT_TRUE(network().connections.empty());
}

// A repeated key does not overwrite the earlier value: "a" keeps three elements here, in the order
// they were added.
TEST(ValueBufferAccounting, EveryValueOfAnItemIsKeptInOrderUntilTheBufferIsFull)
{
	// Room for 4 values and a BufferSend of 3600 seconds; the clock does not move, so the send
	// interval cannot pass during the test.
	const active_checks_settings settings = test_settings(4, 3600);
	value_buffer buffer(settings);

	for (const char* spec : {"a=1", "a=2", "b=3", "a=4"})
		ASSERT_EQ(SUCCEED, add(buffer, spec));

	EXPECT_EQ("a=1 a=2 b=3 a=4", contents(buffer));
	EXPECT_EQ(0, buffer.pcount());
}

struct eviction_case
{
	// Becomes part of the googletest name, so it has to be unique and made of letters, digits or
	// underscores.
	const char* name;
	std::vector<std::string> initial;
	// The value added after all of initial; result, expected and pcount describe the buffer after
	// this one call.
	std::string added;
	int result;
	std::string expected;
	int pcount;
};

class ValueBufferEviction : public ::testing::TestWithParam<eviction_case>
{
};

// A buffer of 4 while the server is down: every full buffer tries to send
// first, fails, and then gives up an element.
TEST_P(ValueBufferEviction, FullBufferGivesUpTheRightElement)
{
	const eviction_case& c = GetParam();
	const active_checks_settings settings = test_settings(4, 3600);
	value_buffer buffer(settings);
	// A fatal assertion in the lambda leaves only the lambda. Starting from FAIL makes the cases
	// that expect success fail as well if the filling stops early.
	int result = FAIL;

	// Nothing is queued in the network script, so each connection is refused; that stands for the
	// server being down.
	const std::vector<std::string> lines = stderr_lines([&] {
		for (const std::string& spec : c.initial)
			ASSERT_EQ(SUCCEED, add(buffer, spec));

		result = add(buffer, c.added);
	});

	EXPECT_EQ(c.result, result);
	EXPECT_EQ(c.expected, contents(buffer));
	EXPECT_EQ(c.pcount, buffer.pcount());
	// The refusal has to be logged exactly when the value is not taken, so an eviction that
	// succeeds must stay silent about it.
	EXPECT_EQ(SUCCEED != c.result, contains(lines, refused));
	// A send was tried, and its failure was reported once.
	EXPECT_FALSE(network().connections.empty());
	// The number of attempts is left open, but the warning must appear once however many of them
	// fail.
	EXPECT_EQ(1, std::count(lines.begin(), lines.end(), upload_failing));
}

// An ordinary value first replaces the oldest ordinary value of its own key, otherwise the oldest
// ordinary value of any key. With "P:a=1 b=2 a=3 c=4", adding "a=5" removes "a=3", as "P:a=1" is
// protected. A persistent value may take the place of an ordinary one only while fewer than 4 / 2
// = 2 persistent values are held, so the last case is refused with just two of four places used.
INSTANTIATE_TEST_SUITE_P(Cases, ValueBufferEviction,
		::testing::Values(
				eviction_case{"OrdinaryReplacesOldestValueOfItsItem", {"a=1", "b=2", "a=3", "c=4"}, "a=5", SUCCEED,
						"b=2 a=3 c=4 a=5", 0},
				eviction_case{"NewItemReplacesOldestValue", {"a=1", "b=2", "c=3", "d=4"}, "e=5", SUCCEED,
						"b=2 c=3 d=4 e=5", 0},
				eviction_case{"LogLineOfTheSameItemIsNotReplaced", {"P:a=1", "b=2", "a=3", "c=4"}, "a=5", SUCCEED,
						"P:a=1 b=2 c=4 a=5", 1},
				eviction_case{"OnlyLogLinesOfTheItemSoOldestOrdinaryGoes", {"P:a=1", "P:a=2", "b=3", "c=4"}, "a=5",
						SUCCEED, "P:a=1 P:a=2 c=4 a=5", 2},
				eviction_case{"PersistentReplacesOldestOrdinary", {"P:a=1", "b=2", "b=3", "c=4"}, "P:a=5", SUCCEED,
						"P:a=1 b=3 c=4 P:a=5", 2},
				eviction_case{"PersistentRefusedWhenItsHalfIsFull", {"P:a=1", "P:a=2", "b=3", "c=4"}, "P:a=5", FAIL,
						"P:a=1 P:a=2 b=3 c=4", 2},
				eviction_case{"PersistentRefusedEvenWithRoomLeft", {"P:a=1", "P:b=2"}, "P:a=3", FAIL,
						"P:a=1 P:b=2", 2}),
		[](const ::testing::TestParamInfo<eviction_case>& info) { return std::string(info.param.name); });

// The values of the upload that network() recorded last, as "key=value".
std::vector<std::string> uploaded_values()
{
	std::vector<std::string> values;
	// Needs a recorded connection that got as far as sending: at(0) throws if the last one sent
	// nothing.
	const std::string& text = network().connections.back().sent.at(0);
	const std::string key_tag = "\"key\":\"";
	const std::string value_tag = "\",\"value\":\"";

	// Each entry must have its value right after its key, and values must hold no escaped quote,
	// since the first quote ends them. In "key":"k1","value":"25" the key starts at 7 and ends at
	// 9, the value runs from 20 to 22, and the result is "k1=25".
	for (size_t at = text.find(key_tag); std::string::npos != at; at = text.find(key_tag, at + 1))
	{
		const size_t key_end = text.find(value_tag, at);
		const size_t value_end = text.find('"', key_end + value_tag.size());

		values.push_back(text.substr(at + key_tag.size(), key_end - at - key_tag.size()) + "=" +
				text.substr(key_end + value_tag.size(), value_end - key_end - value_tag.size()));
	}

	return values;
}

TEST(ValueBufferAccounting, PersistentValuesSurviveAFullBufferWhileTheServerIsDown)
{
	// Half of 10 is 5, so the five log lines below fill the persistent half and leave five places
	// for ordinary values.
	const active_checks_settings settings = test_settings(10, 5);
	value_buffer buffer(settings);
	std::vector<std::string> expected;

	const std::vector<std::string> lines = stderr_lines([&] {
		for (int i = 1; i <= 5; i++)
			ASSERT_EQ(SUCCEED, add(buffer, "P:log=line" + std::to_string(i)));

		// Thirty ordinary values, a second apart, while every send fails.
		for (int i = 1; i <= 30; i++)
		{
			now_value()++;
			ASSERT_EQ(SUCCEED, add(buffer, "k" + std::to_string(i % 3) + "=" + std::to_string(i)));
		}

		EXPECT_EQ(FAIL, add(buffer, "P:log=line6"));
	});

	// Values 1 to 5 fill the free places as k1, k2, k0, k1, k2. From then on each value replaces
	// the oldest one of its own key, so k1 and k2 keep their last two values and k0 only its last.
	EXPECT_EQ("P:log=line1 P:log=line2 P:log=line3 P:log=line4 P:log=line5 k1=25 k2=26 k1=28 k2=29 k0=30",
			contents(buffer));
	EXPECT_EQ(5, buffer.pcount());
	EXPECT_TRUE(contains(lines, refused));

	// The server is back: the next value first delivers everything kept,
	// once, in order.
	network().script.push_back({});
	// The failed attempts stay in the record, so the delivery is checked as exactly one connection
	// more than before.
	const size_t tries = network().connections.size();

	stderr_lines([&] { ASSERT_EQ(SUCCEED, add(buffer, "k0=31")); });

	ASSERT_EQ(tries + 1, network().connections.size());
	EXPECT_EQ((std::vector<std::string>{"log=line1", "log=line2", "log=line3", "log=line4", "log=line5", "k1=25",
			"k2=26", "k1=28", "k2=29", "k0=30"}), uploaded_values());
	// The send comes before the new value is stored, so "k0=31" is missing from the upload and is
	// alone in the buffer afterwards.
	EXPECT_EQ("k0=31", contents(buffer));
	EXPECT_EQ(0, buffer.pcount());
}

// With BufferSize 2 one persistent value fills the persistent half: the next
// one sends at once, without waiting for BufferSend, and is taken only when
// that send empties the buffer.
TEST(ValueBufferAccounting, SecondPersistentValueOfASizeTwoBufferWaitsForTheSend)
{
	for (const bool server_up : {true, false})
	{
		SCOPED_TRACE(server_up ? "server up" : "server down");

		// Half of 2 is 1. The long BufferSend and the unmoved clock leave the full persistent half
		// as the only reason to send.
		const active_checks_settings settings = test_settings(2, 3600);
		value_buffer buffer(settings);
		int result = FAIL;

		if (server_up)
			network().script.push_back({});

		const std::vector<std::string> lines = stderr_lines([&] {
			ASSERT_EQ(SUCCEED, add(buffer, "P:log=line1"));
			result = add(buffer, "P:log=line2");
		});

		// Both values together make one connection, in each pass of the loop, so each pass has to
		// begin with an empty connection record.
		ASSERT_EQ(1U, network().connections.size());
		if (server_up)
		{
			EXPECT_EQ(SUCCEED, result);
			EXPECT_EQ("P:log=line2", contents(buffer));
			EXPECT_EQ((std::vector<std::string>{"log=line1"}), uploaded_values());
			EXPECT_FALSE(contains(lines, refused));
		}
		else
		{
			EXPECT_EQ(FAIL, result);
			EXPECT_EQ("P:log=line1", contents(buffer));
			EXPECT_TRUE(contains(lines, refused));
		}
		// The count is the same either way, but the element differs: the new line after a
		// delivery, the old one after a refusal.
		EXPECT_EQ(1, buffer.pcount());
	}
}
}  // namespace
