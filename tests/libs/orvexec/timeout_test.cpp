// Time limit, killing everything a command started, and commands running in
// parallel.
#include "orvexec.h"

#include "testutil/exec_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using exec_test::helper_command;
using exec_test::quote;

constexpr const char* timeout_message = "Timeout while executing a shell script.";
// Long enough for the helper child to start even on a busy machine.
constexpr int short_timeout_seconds = 5;

// The helper wrote its identity before the command was killed; it and its
// process group must be gone.
void expect_nothing_left(const std::string& pid_file)
{
	unsigned long pid = 0, group = 0;

	ASSERT_TRUE(exec_test::read_pid_file(pid_file, pid, group)) << "the helper child never started";
	EXPECT_TRUE(exec_test::wait_process_gone(pid, 10s)) << "process " << pid << " survived the command";

	if (0 != exec_test::own_group())
	{
		EXPECT_NE(exec_test::own_group(), group) << "the command must run in a process group of its own";
		EXPECT_TRUE(exec_test::wait_group_gone(group, 10s)) << "process group " << group << " survived";
	}

	if (exec_test::process_running(pid))
		exec_test::kill_process(pid);
}

TEST(execute_timeout, hanging_command_is_killed_with_message)
{
	exec_test::scratch_dir dir;
	const std::string pid_file = dir.file("pid");
	const std::string command = helper_command("sleep 60 " + quote(pid_file));
	std::string output = "stale", error;

	EXPECT_EQ(TIMEOUT_ERROR, orv_execute_capture(command.c_str(), &output, error, short_timeout_seconds));
	EXPECT_EQ(timeout_message, error);
	EXPECT_EQ("", output);
	expect_nothing_left(pid_file);
}

// The interpreter exits at once, but its background child holds the output
// pipe: the command lasts until the time limit, and the child is killed.
TEST(execute_timeout, background_child_is_killed_with_the_command)
{
	exec_test::scratch_dir dir;
	const std::string pid_file = dir.file("pid");
	const std::string command = exec_test::background_then(helper_command("sleep 60 " + quote(pid_file)),
			helper_command("wait-file " + quote(pid_file) + " 30"));
	std::string output = "stale", error;

	EXPECT_EQ(TIMEOUT_ERROR, orv_execute_capture(command.c_str(), &output, error, short_timeout_seconds));
	EXPECT_EQ(timeout_message, error);
	EXPECT_EQ("", output);
	expect_nothing_left(pid_file);
}

// Commands started at the same moment on several threads must not receive
// each other's output pipes: every short command returns while the long ones
// still run (they wait for a file that is created only afterwards).
TEST(execute_parallel, short_commands_return_while_long_ones_run)
{
	constexpr int long_count = 2, short_count = 6;
	exec_test::scratch_dir dir;
	const std::string release = dir.file("release");
	const std::string long_command = helper_command("wait-file " + quote(release) + " 60");

	std::latch start(long_count + short_count);
	std::atomic<int> long_finished{0};
	std::vector<int> long_rc(long_count, -100), short_rc(short_count, -100);
	std::vector<std::string> short_output(short_count), short_error(short_count);
	std::vector<std::thread> long_threads, short_threads;

	for (int i = 0; i < long_count; i++)
	{
		long_threads.emplace_back([&, i] {
			std::string output, error;
			start.arrive_and_wait();
			long_rc[i] = orv_execute_capture(long_command.c_str(), &output, error, 90);
			long_finished++;
		});
	}

	for (int i = 0; i < short_count; i++)
	{
		short_threads.emplace_back([&, i] {
			const std::string command = "echo short" + std::to_string(i);
			start.arrive_and_wait();
			short_rc[i] = orv_execute_capture(command.c_str(), &short_output[i], short_error[i], 20);
		});
	}

	for (std::thread& t : short_threads)
		t.join();

	EXPECT_EQ(0, long_finished.load()) << "a long command ended before it was released";

	std::ofstream(release).put('x');

	for (std::thread& t : long_threads)
		t.join();

	for (int i = 0; i < short_count; i++)
	{
		EXPECT_EQ(SUCCEED, short_rc[i]) << short_error[i];
		EXPECT_EQ("short" + std::to_string(i) + "\n", exec_test::without_cr(short_output[i]));
	}

	for (int i = 0; i < long_count; i++)
		EXPECT_EQ(SUCCEED, long_rc[i]);
}
}  // namespace
