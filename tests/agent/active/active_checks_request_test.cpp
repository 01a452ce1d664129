// The "active checks" request byte for byte (host, metadata, listen address
// and port), host metadata taken from an item, and the exchange with its
// log lines when the server stops and starts answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "active_checks.h"
#include "active_checks_test_util.h"

namespace
{
using namespace active_test;

// The request is built from the settings alone, so most tests here need no connection; the test
// metrics are set up because host metadata may come from an item.
class ActiveChecksRequest : public ::testing::Test
{
protected:
	void SetUp() override { setup_test_metrics(); }
	void TearDown() override { orv_metrics_release(); }

	static std::string request(const active_checks_settings& settings)
	{
		orv_json_writer j;

		// The writer has to be initialized before the builder adds pairs to it.
		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
		build_active_checks_request(settings, j);
		return j.buffer;
	}
};

TEST_F(ActiveChecksRequest, PairsAreWrittenInOrderWhenConfigured)
{
	struct
	{
		const char* name;
		// Lambdas that capture nothing convert to plain function pointers, which keeps the table
		// simple.
		void (*configure)(active_checks_settings&);
		const char* expected;
	} cases[] = {
		{"host only", [](active_checks_settings&) {}, R"({"request":"active checks","host":"host1"})"},
		{"metadata", [](active_checks_settings& s) { s.host_metadata = "Linux \"x\""; },
				R"({"request":"active checks","host":"host1","host_metadata":"Linux \"x\""})"},
		{"metadata wins over its item",
				[](active_checks_settings& s) {
					s.host_metadata = "static";
					s.host_metadata_item = "test.text";
				},
				R"({"request":"active checks","host":"host1","host_metadata":"static"})"},
		{"first listen address", [](active_checks_settings& s) { s.listen_ip = "10.0.0.1,::1"; },
				R"({"request":"active checks","host":"host1","ip":"10.0.0.1"})"},
		{"default port left out", [](active_checks_settings& s) { s.listen_port = 10050; },
				R"({"request":"active checks","host":"host1"})"},
		{"other port as a number",
				[](active_checks_settings& s) {
					s.listen_port = 10055;
					s.listen_ip = "127.0.0.1";
					s.host_metadata = "m";
				},
				R"({"request":"active checks","host":"host1","host_metadata":"m","ip":"127.0.0.1","port":10055})"},
	};

	for (const auto& c : cases)
	{
		// Fresh settings for each row, so that one row's changes do not leak into the next.
		active_checks_settings settings = test_settings();

		c.configure(settings);
		EXPECT_EQ(c.expected, request(settings)) << c.name;
	}
}

// Metadata that cannot be used is left out with a warning, but the request is still built with the
// host alone. Only text that is too long is sent all the same, cut to the limit.
TEST_F(ActiveChecksRequest, MetadataFromItemIsCheckedAndCutTo255Characters)
{
	// "é" takes two bytes: the limit counts characters.
	std::string e255;
	// 255 characters in 510 bytes: a limit counted in bytes would cut this text, which must pass
	// whole. With "x" added it has 256 characters and loses exactly that one. In the "bad" row
	// below, the lone \xc3 opens a two-byte character that never ends.
	for (int i = 0; i < 255; i++)
		e255 += "\xc3\xa9";

	const std::string prefix = R"({"request":"active checks","host":"host1")";

	struct
	{
		const char* item;
		std::string value;
		std::string expected;
		std::vector<std::string> lines;
	} cases[] = {
		{"test.text", "meta", prefix + R"(,"host_metadata":"meta"})", {}},
		{"test.text", e255, prefix + ",\"host_metadata\":\"" + e255 + "\"}", {}},
		{"test.text", e255 + "x", prefix + ",\"host_metadata\":\"" + e255 + "\"}",
				{"Warning: the returned value of \"test.text\" item specified by \"HostMetadataItem\" configuration"
				 " parameter is too long, using first 255 characters"}},
		{"test.text", "bad \xc3", prefix + "}",
				{"Warning: cannot get host metadata using \"test.text\" item specified by \"HostMetadataItem\""
				 " configuration parameter: returned value is not an UTF-8 string"}},
		{"test.text", "", prefix + "}",
				{"Warning: cannot get host metadata using \"test.text\" item specified by \"HostMetadataItem\""
				 " configuration parameter"}},
		{"test.fail", "", prefix + "}",
				{"Warning: cannot get host metadata using \"test.fail\" item specified by \"HostMetadataItem\""
				 " configuration parameter"}},
		{"test.no_value", "", prefix + "}",
				{"Warning: cannot get host metadata using \"test.no_value\" item specified by \"HostMetadataItem\""
				 " configuration parameter"}},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.item + std::string(" ") + c.value.substr(0, 16));

		active_checks_settings settings = test_settings();
		settings.host_metadata_item = c.item;
		// This is the value "test.text" returns; the rows with other items leave it empty.
		text_metric_value() = c.value;
		std::string text;

		const std::vector<std::string> lines = stderr_lines([&] { text = request(settings); });

		EXPECT_EQ(c.expected, text);
		EXPECT_EQ(c.lines, lines);
	}
}

// The settings are given unusual values so that each can be traced into the recorded connection:
// timeout 7 as its time limit, the source address, and the PSK identity.
TEST_F(ActiveChecksRequest, RefreshSendsTheRequestAndReadsUntilTheServerCloses)
{
	active_checks_settings settings = test_settings();
	settings.timeout = 7;
	settings.source_ip = "127.0.0.3";
	settings.tls.connect = "psk";
	settings.tls.psk_identity = "id";

	// The settings are moved into the state, so they must be complete before this line and not be
	// read after it.
	active_checks_state st(std::move(settings));

	init_active_metrics(st);
	// A scripted exchange has to be queued before the refresh, which opens the connection that
	// plays it.
	network().script.push_back(
			{fail_step::none, R"({"response":"success","data":[{"key":"test.text","delay":30,"lastlogsize":0}]})", ""});

	EXPECT_EQ(SUCCEED, refresh_active_checks(st, "srv", 10051));

	ASSERT_EQ(1U, network().connections.size());
	const connection_record& c = network().connections[0];
	EXPECT_EQ("srv", c.host);
	EXPECT_EQ(10051, c.port);
	EXPECT_EQ("127.0.0.3", c.source_ip);
	EXPECT_EQ(7, c.time_limit);
	EXPECT_EQ(ORV_CONNECTION_PSK, c.kind);
	EXPECT_EQ("id", c.tls_arg1);
	// One request, with no second write, and then one close: the answer has no agreed end other
	// than the server closing, so the reading runs until then.
	EXPECT_EQ((std::vector<std::string>{R"({"request":"active checks","host":"host1"})"}), c.sent);
	EXPECT_EQ(ORV_NET_RECV_UNTIL_CLOSE, c.recv_flags);
	EXPECT_EQ(1, c.closes);
	ASSERT_EQ(1U, st.metrics.size());
	EXPECT_EQ("test.text", st.metrics[0]->key);
}

// Only the changes between failing and working are warnings; an answer that
// cannot be used still counts as a working exchange.
TEST_F(ActiveChecksRequest, RefreshWarnsWhenItStartsToFailAndWhenItWorksAgain)
{
	// One state serves all the steps, as the warnings depend on how the previous refresh ended.
	// The rows cannot be reordered or run alone.
	active_checks_state st(test_settings());
	const std::string failing =
			"Warning: active check configuration update from [srv:10051] started to fail (connection refused)";
	const std::string working = "Warning: active check configuration update from [srv:10051] is working again";
	const std::string unusable = "Error: cannot parse list of active checks: cannot parse as a valid JSON object:"
			" invalid object format, expected opening character '{' at: 'garbage'";

	// Steps 1 and 2 fail silently because step 0 has already warned. In step 3 the exchange works
	// but the answer is garbage: the recovery is logged first, then the parse error, and the
	// result is still SUCCEED. Step 5 warns again since step 4 had worked.
	struct
	{
		exchange step;
		bool scripted;
		int result;
		std::vector<std::string> lines;
	} steps[] = {
		{{}, false, FAIL, {failing}},
		{{fail_step::send, "", "connection refused"}, true, FAIL, {}},
		{{fail_step::recv, "", "connection refused"}, true, FAIL, {}},
		{{fail_step::none, "garbage", ""}, true, SUCCEED, {working, unusable}},
		{{fail_step::none, R"({"response":"success","data":[]})", ""}, true, SUCCEED, {}},
		{{fail_step::recv, "", "timed out"}, true, FAIL,
				{"Warning: active check configuration update from [srv:10051] started to fail (timed out)"}},
		{{fail_step::none, R"({"response":"success","data":[]})", ""}, true, SUCCEED, {working}},
	};

	init_active_metrics(st);

	for (size_t i = 0; i < std::size(steps); i++)
	{
		SCOPED_TRACE("step " + std::to_string(i));

		// Step 0 queues nothing, and the test network answers an empty script by refusing the
		// connection.
		if (steps[i].scripted)
			network().script.push_back(steps[i].step);

		int result = SUCCEED;
		const std::vector<std::string> lines =
				stderr_lines([&] { result = refresh_active_checks(st, "srv", 10051); });

		EXPECT_EQ(steps[i].result, result);
		// The result is also kept in the state, where the next refresh finds it to tell a change
		// from a repeat.
		EXPECT_EQ(steps[i].result, st.last_refresh);
		EXPECT_EQ(steps[i].lines, lines);
		// The connection is closed exactly once on every path, failed ones included.
		EXPECT_EQ(1, network().connections.back().closes);
	}
}
}  // namespace
