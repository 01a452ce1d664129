// Captured execution: what the command writes, exit statuses, the output
// size limit.
#include "orvexec.h"

#include "testutil/exec_test_util.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{
using exec_test::helper_command;
using exec_test::without_cr;

constexpr int timeout_seconds = 30;

struct output_case
{
	const char* command;
	const char* output;  // line ends as LF
};

void PrintTo(const output_case& c, std::ostream* os)
{
	*os << '"' << c.command << '"';
}

class captured_output : public testing::TestWithParam<output_case>
{
};

// The commands below mean the same to both interpreters.
TEST_P(captured_output, is_returned_as_written)
{
	std::string output = "stale", error = "stale";

	ASSERT_EQ(SUCCEED, orv_execute_capture(GetParam().command, &output, error, timeout_seconds)) << error;
	EXPECT_EQ(GetParam().output, without_cr(output));
	EXPECT_EQ("", error);
}

INSTANTIATE_TEST_SUITE_P(commands, captured_output,
		testing::Values(output_case{"echo hello", "hello\n"}, output_case{"exit 0", ""},
				// The exit status is not looked at: output is all that counts.
				output_case{"exit 3", ""}, output_case{"echo partial&& exit 3", "partial\n"},
				// Standard error goes to the same pipe, in the order written.
				output_case{"echo out1&& echo err>&2&& echo out2", "out1\nerr\nout2\n"}));

TEST(capture, output_may_be_discarded)
{
	std::string error;

	EXPECT_EQ(SUCCEED, orv_execute_capture("echo hello", nullptr, error, timeout_seconds));
	EXPECT_EQ("", error);
}

TEST(capture, output_up_to_the_limit_is_kept_whole)
{
	std::string output, error;
	const std::string command = helper_command("print " + std::to_string(ORV_EXECUTE_OUTPUT_MAX));

	ASSERT_EQ(SUCCEED, orv_execute_capture(command.c_str(), &output, error, timeout_seconds)) << error;
	EXPECT_EQ(std::string(ORV_EXECUTE_OUTPUT_MAX, 'x'), output);
}

// One byte over the limit, and a command that goes on writing: both fail
// without a message (the log names the limit) and without waiting for the
// time limit.
TEST(capture, output_over_the_limit_fails_without_message)
{
	for (size_t size : {ORV_EXECUTE_OUTPUT_MAX + 1, size_t{600000}})
	{
		SCOPED_TRACE(size);
		std::string output = "stale", error = "stale";
		const std::string command = helper_command("print " + std::to_string(size));

		EXPECT_EQ(FAIL, orv_execute_capture(command.c_str(), &output, error, timeout_seconds));
		EXPECT_EQ("", error);
		EXPECT_EQ("", output);
	}
}
}  // namespace
