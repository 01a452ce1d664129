// Sending the value buffer: the "agent data" request byte for byte, when a
// batch goes out, the connect time limit, and what failures and answers do to
// the buffer and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "active_checks_test_util.h"
#include "value_buffer.h"

namespace
{
using namespace active_test;

// Sets no flags, so the value is an ordinary one that a full buffer may give up.
int add_plain(value_buffer& buffer, const char* key, const char* value)
{
	return buffer.process_value("srv", 10051, {.host = "host1", .key = key, .value = value});
}

// The persistent flag makes the value count towards the persistent half, which can make a batch
// due before the buffer is full.
int add_persistent(value_buffer& buffer, const char* key, const char* value)
{
	return buffer.process_value("srv", 10051,
			{.host = "host1", .key = key, .value = value, .lastlogsize = 10,
					.flags = ACTIVE_FLAG_LOG | ACTIVE_FLAG_PERSISTENT});
}

TEST(ValueBufferUpload, RequestHasEveryFieldInOrderAndTheConnectTime)
{
	const active_checks_settings settings = test_settings();
	value_buffer buffer(settings);
	const uint64_t meta_position = 123;
	const uint64_t line_position = 456;
	const uint64_t record = 99;
	const int64_t mtime = 4102444800;  // after 2038: sent whole
	const int64_t zero_mtime = 0;
	const uint32_t timestamp = 1699990000;
	const uint16_t severity = 4;
	const uint32_t eventid = 7;

	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "agent.ping", .value = "1", .flags = ACTIVE_FLAG_NEW}));
	// Only the unsupported state is written to the request, as "state":1; the entries in the
	// normal state have no such field.
	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "no.such", .value = "Unsupported item key.", .state = ITEM_STATE_NOTSUPPORTED}));
	// Has no value, so the entry carries only its position. The modification time given here is
	// left out of the request, because the item is a log and not a logrt one.
	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "log[/tmp/a]", .lastlogsize = meta_position, .mtime = mtime,
					.flags = ACTIVE_FLAG_LOG | ACTIVE_FLAG_NEW}));
	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "logrt[\"/tmp/x.log\"]", .value = "line \"q\"\\", .lastlogsize = line_position,
					.mtime = mtime, .flags = ACTIVE_FLAG_LOGRT | ACTIVE_FLAG_PERSISTENT}));
	// A zero modification time is still sent as "mtime":0 for a logrt item. The flags decide
	// whether the field appears, not its value.
	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "logrt[/tmp/y]", .value = "Cannot open file.", .state = ITEM_STATE_NOTSUPPORTED,
					.lastlogsize = line_position, .mtime = zero_mtime, .flags = ACTIVE_FLAG_LOGRT}));
	ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
			{.host = "host1", .key = "eventlog[System]", .value = "msg", .lastlogsize = record, .timestamp = timestamp,
					.source = "Disk", .severity = severity, .logeventid = eventid,
					.flags = ACTIVE_FLAG_EVENTLOG | ACTIVE_FLAG_PERSISTENT}));

	network().script.push_back({});
	// Moves the clock after the values are stored, so that the time of each value, 1700000000, can
	// be told from the time of the request, 1700000005.
	now_value() += 5;
	ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));

	ASSERT_EQ(1U, network().connections.size());
	const connection_record& c = network().connections[0];
	ASSERT_EQ(1U, c.sent.size());
	// Compared as one string, so the order of the fields matters as well as their content. The
	// nanoseconds run from 1 to 6 over the entries, and the request itself takes the next number,
	// 7.
	EXPECT_EQ("{\"request\":\"agent data\",\"data\":["
			"{\"host\":\"host1\",\"key\":\"agent.ping\",\"value\":\"1\",\"clock\":1700000000,\"ns\":1},"
			"{\"host\":\"host1\",\"key\":\"no.such\",\"value\":\"Unsupported item key.\",\"state\":1,"
			"\"clock\":1700000000,\"ns\":2},"
			"{\"host\":\"host1\",\"key\":\"log[/tmp/a]\",\"lastlogsize\":123,\"clock\":1700000000,\"ns\":3},"
			"{\"host\":\"host1\",\"key\":\"logrt[\\\"/tmp/x.log\\\"]\",\"value\":\"line \\\"q\\\"\\\\\","
			"\"lastlogsize\":456,\"mtime\":4102444800,\"clock\":1700000000,\"ns\":4},"
			"{\"host\":\"host1\",\"key\":\"logrt[/tmp/y]\",\"value\":\"Cannot open file.\",\"state\":1,"
			"\"lastlogsize\":456,\"mtime\":0,\"clock\":1700000000,\"ns\":5},"
			"{\"host\":\"host1\",\"key\":\"eventlog[System]\",\"value\":\"msg\",\"lastlogsize\":99,"
			"\"timestamp\":1699990000,\"source\":\"Disk\",\"severity\":4,\"eventid\":7,"
			"\"clock\":1700000000,\"ns\":6}],"
			"\"clock\":1700000005,\"ns\":7}",
			c.sent[0]);
	EXPECT_EQ("srv", c.host);
	EXPECT_EQ(10051, c.port);
	EXPECT_EQ("<none>", c.source_ip);
	EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, c.kind);
	EXPECT_EQ(0, c.recv_flags);
	EXPECT_EQ(1, c.closes);
	EXPECT_EQ(0, buffer.count());
	EXPECT_EQ(0, buffer.pcount());
	// The last-send time is that of the successful upload, not that of the newest value; the next
	// BufferSend interval counts from it.
	EXPECT_EQ(1700000005, buffer.lastsent());
}

struct trigger_case
{
	const char* name;
	int size;
	int buffer_send;
	int persistent;
	int ordinary;
	// Seconds the clock moves between filling the buffer and calling send_buffer(); 0 leaves only
	// the number of values to make the batch due.
	int advance;
	bool sends;
};

class ValueBufferTrigger : public ::testing::TestWithParam<trigger_case>
{
};

TEST_P(ValueBufferTrigger, BatchGoesOutOnlyWhenDue)
{
	const trigger_case& c = GetParam();
	const active_checks_settings settings = test_settings(c.size, c.buffer_send);
	value_buffer buffer(settings);

	for (int i = 0; i < c.persistent; i++)
		ASSERT_EQ(SUCCEED, add_persistent(buffer, "log[f]", "line"));
	for (int i = 0; i < c.ordinary; i++)
		ASSERT_EQ(SUCCEED, add_plain(buffer, "agent.ping", "1"));

	// Filling must not send by itself, even in the cases that end with a full buffer; otherwise
	// the check after send_buffer() would count the wrong connection.
	ASSERT_TRUE(network().connections.empty());
	network().script.push_back({});
	now_value() += c.advance;

	// A batch that is not yet due is no error: the call returns SUCCEED and leaves the values
	// where they are.
	EXPECT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
	EXPECT_EQ(c.sends ? 1U : 0U, network().connections.size());
	// A successful send empties the whole buffer, persistent values included; without one, nothing
	// is lost.
	EXPECT_EQ(c.sends ? 0 : c.persistent + c.ordinary, buffer.count());
}

// The interval limit is inclusive: with BufferSend 5, four seconds are too few and five are
// enough. For size 5 the persistent half is 5 / 2 = 2, so two log lines make the batch due. Four
// persistent and three ordinary values in a buffer of 10 reach neither the half nor the full size.
INSTANTIATE_TEST_SUITE_P(Cases, ValueBufferTrigger,
		::testing::Values(trigger_case{"NotYetDue", 10, 5, 0, 3, 4, false},
				trigger_case{"BufferSendPassed", 10, 5, 0, 3, 5, true},
				trigger_case{"Full", 4, 3600, 0, 4, 0, true},
				trigger_case{"PersistentHalfFull", 10, 3600, 5, 0, 0, true},
				trigger_case{"PersistentBelowHalf", 10, 3600, 4, 3, 0, false},
				trigger_case{"OddSizeHalfRoundsDown", 5, 3600, 2, 0, 0, true}),
		[](const ::testing::TestParamInfo<trigger_case>& info) { return std::string(info.param.name); });

TEST(ValueBufferUpload, EmptyBufferMakesNoConnection)
{
	const active_checks_settings settings = test_settings();
	value_buffer buffer(settings);

	// The interval is long past, so only the lack of values can hold the send back.
	now_value() += 3600;
	EXPECT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
	EXPECT_TRUE(network().connections.empty());
}

TEST(ValueBufferUpload, ConnectTimeLimitGrowsWithTheBatchUpToAMinute)
{
	struct
	{
		int values;
		int timeout;
		// The expected limit is values times timeout, cut at 60 seconds: 3 values with a timeout
		// of 3 give 9, 20 give 60, and 21 would give 63 but stay at 60.
		int limit;
	} cases[] = {{1, 3, 3}, {3, 3, 9}, {20, 3, 60}, {21, 3, 60}, {1, 30, 30}, {2, 30, 60}};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.values) + " values, Timeout " + std::to_string(c.timeout));

		// Size 100 is well above the largest batch here, so the passing of one second makes each
		// batch due, not a full buffer.
		active_checks_settings settings = test_settings(100, 1);
		settings.timeout = c.timeout;
		value_buffer buffer(settings);

		for (int i = 0; i < c.values; i++)
			ASSERT_EQ(SUCCEED, add_plain(buffer, "agent.ping", "1"));

		network().script.push_back({});
		now_value() += 1;
		ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
		ASSERT_EQ(1U, network().connections.size());
		EXPECT_EQ(c.limit, network().connections[0].time_limit);
	}
}

// Each failing step keeps every value and the last-send time, closes the
// connection, and warns only when the state changes.
TEST(ValueBufferUpload, FailedSendKeepsValuesAndWarnsOnlyOnChange)
{
	struct
	{
		fail_step step;
		const char* prefix;
	} cases[] = {{fail_step::connect, "[connect] "}, {fail_step::send, "[send] "}, {fail_step::recv, "[recv] "}};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.prefix);

		const active_checks_settings settings = test_settings(100, 5);
		value_buffer buffer(settings);

		ASSERT_EQ(SUCCEED, add_plain(buffer, "a", "1"));
		ASSERT_EQ(SUCCEED, add_plain(buffer, "b", "2"));
		now_value() += 5;

		// The first failure changes the state and must be logged; the second finds the upload
		// already failing and must be silent.
		for (int attempt = 0; attempt < 2; attempt++)
		{
			// An entry holds the step that fails, the answer and the error text; the expected
			// warning joins the step's prefix and that text.
			network().script.push_back({c.step, "", "boom"});

			const std::vector<std::string> lines =
					stderr_lines([&] { EXPECT_EQ(FAIL, buffer.send_buffer("srv", 10051)); });

			if (0 == attempt)
			{
				EXPECT_EQ((std::vector<std::string>{std::string("Warning: active check data upload to [srv:10051]"
						" started to fail (") + c.prefix + "boom)"}), lines);
			}
			else
			{
				// The message is built only if the expectation fails, and then there is at least
				// one line for front() to return.
				EXPECT_TRUE(lines.empty()) << lines.front();
			}

			EXPECT_EQ(2, buffer.count());
			// Since a failure leaves the last-send time alone, the batch is still due on the next
			// call and is tried again without another five seconds of waiting.
			EXPECT_EQ(1700000000, buffer.lastsent());
			// Keeps the time of the first failure: the second attempt runs at 1700000006 and must
			// not move it. Only a success sets it back to 0.
			EXPECT_EQ(1700000005, buffer.first_error());
			now_value()++;
		}

		network().script.push_back({});

		const std::vector<std::string> lines = stderr_lines([&] { EXPECT_EQ(SUCCEED, buffer.send_buffer("srv", 10051)); });

		EXPECT_EQ((std::vector<std::string>{"Warning: active check data upload to [srv:10051] is working again"}), lines);
		EXPECT_EQ(0, buffer.count());
		// Two failed attempts moved the clock from 1700000005 to 1700000007, the time at which the
		// third one succeeds.
		EXPECT_EQ(1700000007, buffer.lastsent());
		EXPECT_EQ(0, buffer.first_error());

		// The same batch went out on every attempt that got as far as
		// sending; every connection was closed once.
		ASSERT_EQ(3U, network().connections.size());
		for (const connection_record& record : network().connections)
		{
			EXPECT_EQ(1, record.closes);
			// A connection that failed while connecting has sent nothing, so there is no first
			// element to look at.
			if (!record.sent.empty())
			{
				EXPECT_NE(std::string::npos, record.sent[0].find("\"key\":\"a\",\"value\":\"1\""));
			}
		}
	}
}

// The buffer is emptied for a reported failure and even for text that is not JSON: what matters to
// send_buffer() is that an answer came, not what it says.
TEST(ValueBufferUpload, AnyAnswerCountsAsDelivery)
{
	for (const char* answer : {R"({"response":"success","info":"processed: 1"})", R"({"response":"failed"})",
			"not json"})
	{
		SCOPED_TRACE(answer);

		const active_checks_settings settings = test_settings(100, 1);
		value_buffer buffer(settings);

		ASSERT_EQ(SUCCEED, add_plain(buffer, "a", "1"));
		network().script.push_back({fail_step::none, answer, ""});
		now_value()++;

		EXPECT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
		EXPECT_EQ(0, buffer.count());
	}
}

// A server that takes the request and closes without answering may have
// dropped it: the batch stays and goes out again on the next call.
TEST(ValueBufferUpload, ConnectionClosedWithoutAnAnswerKeepsTheValues)
{
	const active_checks_settings settings = test_settings(100, 1);
	value_buffer buffer(settings);

	ASSERT_EQ(SUCCEED, add_plain(buffer, "a", "1"));
	// The answer is explicitly empty here. A plain {} entry differs: its default answer counts as
	// a delivery in the other tests.
	network().script.push_back({fail_step::none, "", ""});
	now_value()++;

	const std::vector<std::string> lines = stderr_lines([&] { EXPECT_EQ(FAIL, buffer.send_buffer("srv", 10051)); });

	EXPECT_EQ((std::vector<std::string>{"Warning: active check data upload to [srv:10051] started to fail ([recv] "
			"connection closed without an answer)"}), lines);
	EXPECT_EQ(1, buffer.count());

	// The clock is not moved again: the failed send left the batch due, so the next call sends at
	// once.
	network().script.push_back({});
	EXPECT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
	EXPECT_EQ(0, buffer.count());
	ASSERT_EQ(2U, network().connections.size());
	for (const connection_record& record : network().connections)
	{
		ASSERT_EQ(1U, record.sent.size());
		// The resent entry keeps the time at which it was buffered, although the clock had moved
		// on by one second before the first attempt.
		EXPECT_NE(std::string::npos, record.sent[0].find(R"("data":[{"host":"host1","key":"a","value":"1","clock":1700000000)"));
	}
}

TEST(ValueBufferUpload, CheckResponseAcceptsOnlySuccess)
{
	// The response must be a string equal to "success", compared with case and trailing space, in
	// complete JSON. Other fields and outer spaces do not matter, but an array holding the right
	// word is refused.
	struct
	{
		const char* answer;
		int result;
	} cases[] = {
		{R"({"response":"success"})", SUCCEED},
		{R"( {"info":"x","response":"success"} )", SUCCEED},
		{R"({"response":"failed","info":"x"})", FAIL},
		{R"({"response":"Success"})", FAIL},
		{R"({"response":"success "})", FAIL},
		{R"({"info":"success"})", FAIL},
		{R"({"response":["success"]})", FAIL},
		{R"({"response":"success")", FAIL},
		{"", FAIL},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.result, check_response(c.answer)) << c.answer;
}

TEST(ValueBufferUpload, ConnectionSecurityFollowsTLSConnect)
{
	// The arguments expected by mode: the identity for "psk", the issuer and then the subject for
	// "cert", and none for the rest. An unset mode behaves like "unencrypted".
	struct
	{
		const char* mode;
		int kind;
		const char* arg1;
		const char* arg2;
	} cases[] = {{nullptr, ORV_CONNECTION_UNENCRYPTED, "<none>", "<none>"},
			{"unencrypted", ORV_CONNECTION_UNENCRYPTED, "<none>", "<none>"},
			{"psk", ORV_CONNECTION_PSK, "identity 1", "<none>"},
			{"cert", ORV_CONNECTION_CERT, "CN=issuer", "CN=subject"}};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(nullptr == c.mode ? "<unset>" : c.mode);

		active_checks_settings settings = test_settings(100, 1);

		if (nullptr != c.mode)
			settings.tls.connect = c.mode;
		// The identity and the certificate names are set in each pass, whatever the mode, so the
		// record shows that a mode hands over its own settings and no others.
		settings.tls.psk_identity = "identity 1";
		settings.tls.server_cert_issuer = "CN=issuer";
		settings.tls.server_cert_subject = "CN=subject";
		settings.source_ip = "127.0.0.2";

		value_buffer buffer(settings);

		ASSERT_EQ(SUCCEED, add_plain(buffer, "a", "1"));
		network().script.push_back({});
		now_value()++;
		ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
		ASSERT_EQ(1U, network().connections.size());

		const connection_record& record = network().connections[0];
		EXPECT_EQ(c.kind, record.kind);
		EXPECT_EQ(c.arg1, record.tls_arg1);
		EXPECT_EQ(c.arg2, record.tls_arg2);
		EXPECT_EQ("127.0.0.2", record.source_ip);
	}
}

// The mode is rejected before a connection is opened, and the call then counts as a failed upload,
// so the value stays in the buffer.
TEST(ValueBufferUpload, UnknownTLSConnectIsAnImpossibleStateAndKeepsTheValues)
{
	active_checks_settings settings = test_settings(100, 1);
	settings.tls.connect = "bogus";
	value_buffer buffer(settings);

	ASSERT_EQ(SUCCEED, add_plain(buffer, "a", "1"));
	now_value()++;

	const std::vector<std::string> lines =
			stderr_lines([&] { EXPECT_EQ(FAIL, buffer.send_buffer("srv", 10051)); });

	EXPECT_TRUE(network().connections.empty());
	EXPECT_EQ(1, buffer.count());
	// Two lines in this order: the report of the impossible state, then the usual upload warning,
	// whose parentheses are empty because no connection step supplied an error text.
	ASSERT_EQ(2U, lines.size());
	// Only the start of the line is compared, as the rest of the prefix depends on where in the
	// source the state was found.
	EXPECT_EQ(0U, lines[0].rfind("ERROR [file:", 0)) << lines[0];
	EXPECT_NE(std::string::npos, lines[0].find("Something impossible has just happened."));
	EXPECT_EQ("Warning: active check data upload to [srv:10051] started to fail ()", lines[1]);
}
}  // namespace
