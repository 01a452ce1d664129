// Starting a command without waiting for it.
#include "orvexec.h"

#include "testutil/exec_test_util.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;

// The call returns while the command still runs, and the command is not
// killed when the call returns.
TEST(execute_nowait, returns_while_the_command_runs_on)
{
	exec_test::scratch_dir dir;
	const std::string pid_file = dir.file("pid");
	const std::string command = exec_test::helper_command("sleep 60 " + exec_test::quote(pid_file));

	ASSERT_EQ(SUCCEED, orv_execute_nowait(command.c_str()));
	ASSERT_TRUE(exec_test::wait_for_file(pid_file, 30s)) << "the command never started";

	unsigned long pid = 0, group = 0;
	ASSERT_TRUE(exec_test::read_pid_file(pid_file, pid, group));
	EXPECT_TRUE(exec_test::process_running(pid));

	exec_test::kill_process(pid);
	EXPECT_TRUE(exec_test::wait_process_gone(pid, 10s));
}
}  // namespace
