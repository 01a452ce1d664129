// The "sender data" request text, the check of the server's answer and the
// merging of batch results.
#include <gtest/gtest.h>

#include <string>

#include "batch_exchange.h"
#include "orvcommon.h"
#include "orvjson.h"
#include "sender_request.h"

namespace
{
// Copies by the writer's size, so the result stays as it was when the buffer is written to later.
std::string text_of(const orv_json_writer& j)
{
	return std::string(j.buffer, j.size);
}

class SenderRequest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The writer has to be initialised before a request can be started in it; each test then
		// begins with an open, empty request.
		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
		start_sender_request(j);
	}

	orv_json_writer j;
};

TEST_F(SenderRequest, HoldsTheValuesInOrderAndCompact)
{
	// The text is complete JSON even before the first value: values go in ahead of the closing
	// brackets.
	EXPECT_EQ(R"({"request":"sender data","data":[]})", text_of(j));

	add_sender_value(j, "h", "k", "a b", std::nullopt);
	close_sender_request(j);
	EXPECT_EQ(R"({"request":"sender data","data":[{"host":"h","key":"k","value":"a b"}]})", text_of(j));
}

TEST_F(SenderRequest, QuotesEveryValueAndEscapesIt)
{
	add_sender_value(j, "h\"1", "k[\\]", "42", std::nullopt);
	add_sender_value(j, "h", "k", "line\nnext\ttab \x01 \xc3\xa9 /", std::nullopt);
	close_sender_request(j);

	EXPECT_EQ("{\"request\":\"sender data\",\"data\":[{\"host\":\"h\\\"1\",\"key\":\"k[\\\\]\",\"value\":\"42\"},"
			"{\"host\":\"h\",\"key\":\"k\",\"value\":\"line\\nnext\\ttab \\u0001 \xc3\xa9 /\"}]}", text_of(j));
}

TEST_F(SenderRequest, WithTimeStampsCarriesEachClockAndTheTimeOfTheSend)
{
	add_sender_value(j, "h", "k", "42", 1700000000u);
	// A clock of 0 is still written: what counts is whether a time was given, not its value.
	add_sender_value(j, "h", "k2", "0", 0u);
	close_sender_request(j);
	// Comes after the close, since the time of the send belongs to the outer object, behind the
	// finished data array.
	stamp_sender_request(j, orv_timespec{1700000123, 456789});

	EXPECT_EQ(R"({"request":"sender data","data":[{"host":"h","key":"k","value":"42","clock":1700000000},)"
			R"({"host":"h","key":"k2","value":"0","clock":0}],"clock":1700000123,"ns":456789})", text_of(j));
}

TEST_F(SenderRequest, StartsAfreshForEveryBatch)
{
	// Makes the first batch far longer than the second, so anything left of it in the reused
	// buffer would show up in the final text.
	const std::string big(10000, 'v');

	add_sender_value(j, "h", "k", big.c_str(), std::nullopt);
	close_sender_request(j);
	stamp_sender_request(j, orv_timespec{1, 2});

	start_sender_request(j);
	add_sender_value(j, "h", "k", "second", std::nullopt);
	close_sender_request(j);

	EXPECT_EQ(R"({"request":"sender data","data":[{"host":"h","key":"k","value":"second"}]})", text_of(j));
}

TEST(CheckSenderResponse, AcceptsOnlySuccessAndReadsTheFailedCount)
{
	// Partial success needs an info that starts with both counts in the form "processed: N;
	// failed: M" and an M above zero. Where the form does not match, as with a letter for N, a
	// blank before the semicolon or no processed count, the answer remains a plain success. The
	// count 4294967296 is 2 to the power 32: cut to 32 bits it would read as 0 and hide the
	// failures.
	const struct
	{
		const char* answer;
		int result;
		// The info is printed for full and partial success alike; a refused or malformed answer
		// prints nothing, even if it holds an info.
		const char* printed;
	} cases[] = {
		{R"({"response":"success","info":"processed: 3; failed: 0; total: 3; seconds spent: 0.000055"})", SUCCEED,
				"info from server: \"processed: 3; failed: 0; total: 3; seconds spent: 0.000055\"\n"},
		{R"({"response":"success","info":"processed: 2; failed: 1; total: 3; seconds spent: 0.000055"})",
				ORV_SENDER_PARTIAL,
				"info from server: \"processed: 2; failed: 1; total: 3; seconds spent: 0.000055\"\n"},
		{R"({"info":"processed: 0; failed: 250","response":"success"})", ORV_SENDER_PARTIAL,
				"info from server: \"processed: 0; failed: 250\"\n"},
		{R"({"response":"success"})", SUCCEED, ""},
		{R"( { "response" : "success" , "info" : "whatever" } )", SUCCEED, "info from server: \"whatever\"\n"},
		{R"({"response":"success","info":"processed: x; failed: 1"})", SUCCEED,
				"info from server: \"processed: x; failed: 1\"\n"},
		{R"({"response":"success","info":"failed: 1"})", SUCCEED, "info from server: \"failed: 1\"\n"},
		{R"({"response":"success","info":"processed: 1; failed: -1"})", SUCCEED,
				"info from server: \"processed: 1; failed: -1\"\n"},
		// counts of any length, and the blanks the format leaves optional
		{R"({"response":"success","info":"processed: 1; failed: 99999999999999999999999"})", ORV_SENDER_PARTIAL,
				"info from server: \"processed: 1; failed: 99999999999999999999999\"\n"},
		{R"({"response":"success","info":"processed: 1; failed: 4294967296"})", ORV_SENDER_PARTIAL,
				"info from server: \"processed: 1; failed: 4294967296\"\n"},
		{R"({"response":"success","info":"processed: 1; failed: -99999999999999999999"})", SUCCEED,
				"info from server: \"processed: 1; failed: -99999999999999999999\"\n"},
		{R"({"response":"success","info":"processed: 99999999999999999999; failed: 000"})", SUCCEED,
				"info from server: \"processed: 99999999999999999999; failed: 000\"\n"},
		{R"({"response":"success","info":"processed:3;failed:+2"})", ORV_SENDER_PARTIAL,
				"info from server: \"processed:3;failed:+2\"\n"},
		{R"({"response":"success","info":"processed: 3 ; failed: 2"})", SUCCEED,
				"info from server: \"processed: 3 ; failed: 2\"\n"},
		{R"({"response":"success","info":"processed: 3;\t failed:\t2"})", ORV_SENDER_PARTIAL,
				"info from server: \"processed: 3;\t failed:\t2\"\n"},
		{R"({"response":"success","info":"processed: 3; failed: -"})", SUCCEED,
				"info from server: \"processed: 3; failed: -\"\n"},
		{R"({"response":"failed","info":"processed: 0; failed: 1"})", FAIL, ""},
		{R"({"response":"Success"})", FAIL, ""},
		{R"({"response":null})", FAIL, ""},
		{R"({"info":"processed: 1; failed: 0"})", FAIL, ""},
		{R"({"response":"success")", FAIL, ""},
		{"this is no JSON", FAIL, ""},
		{"", FAIL, ""},
	};

	for (const auto& c : cases)
	{
		testing::internal::CaptureStdout();
		int result = check_sender_response(c.answer);
		// Ends the capture as well, so it has to run before the next case starts another one.
		std::string printed = testing::internal::GetCapturedStdout();

		EXPECT_EQ(c.result, result) << c.answer;
		EXPECT_EQ(c.printed, printed) << c.answer;
	}
}

TEST(CheckSenderResponse, IgnoresAnInfoTooLongForItsBuffer)
{
	// The counts take 23 bytes and the padding 2047, 2070 in all. A shorter info with one failure
	// would give partial success and be printed; this one is dropped, leaving a plain success and
	// no output.
	const std::string answer = R"({"response":"success","info":"processed: 1; failed: 1)" + std::string(2047, ' ') +
			R"("})";

	testing::internal::CaptureStdout();
	EXPECT_EQ(SUCCEED, check_sender_response(answer.c_str()));
	EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// The order of the two results does not matter: a later success cannot hide an earlier failure,
// nor a partial success an outright one. The nine rows are all the pairs of the three results.
TEST(MergeBatchResult, FailureWinsThenPartialSuccess)
{
	constexpr int P = ORV_SENDER_PARTIAL;
	const int cases[][3] = {
		// running, new, merged
		{SUCCEED, SUCCEED, SUCCEED},
		{SUCCEED, P, P},
		{SUCCEED, FAIL, FAIL},
		{P, SUCCEED, P},
		{P, P, P},
		{P, FAIL, FAIL},
		{FAIL, SUCCEED, FAIL},
		{FAIL, P, FAIL},
		{FAIL, FAIL, FAIL},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c[2], merge_batch_result(c[0], c[1])) << c[0] << " + " << c[1];
}
}  // namespace
