// The end of a running agent: threads that wake are ended, a thread that
// never wakes does not hold the stop up, and the teardown with its stop
// banner happens once however many callers ask for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent_config.h"
#include "agent_exit.h"
#include "orvcommon.h"
#include "orvsys.h"

namespace
{
std::atomic<bool> release_stuck{false};
std::atomic<bool> idle_ended{false};

// Stands for a thread blocked in a call that no end-of-thread request wakes.
unsigned stuck_thread(void*)
{
	while (!release_stuck)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));

	return 0;
}

unsigned idle_thread(void*)
{
	while (orv_wake::ended != orv_sleep_alertable(ORV_WAIT_INFINITE))
		;

	idle_ended = true;
	return 0;
}

std::size_t count(const std::string& text, const std::string& what)
{
	std::size_t n = 0;

	for (std::size_t at = text.find(what); std::string::npos != at; at = text.find(what, at + 1))
		n++;

	return n;
}

// The teardown can run only once per process, so one test covers it.
TEST(AgentTeardown, RunsOnceAndDoesNotWaitForeverForAThread)
{
	std::vector<orv_thread>& handles = agent_thread_handles();
	std::string error;

	agent_configuration().timeout = 1;
	agent_set_thread_end_limit(1);
	handles.resize(3);
	ASSERT_EQ(SUCCEED, orv_thread_create(handles[0], idle_thread, nullptr, error)) << error;
	ASSERT_EQ(SUCCEED, orv_thread_create(handles[1], stuck_thread, nullptr, error)) << error;
	// handles[2] stays empty: a thread that could not be started.

	ASSERT_FALSE(agent_teardown_started());
	::testing::internal::CaptureStderr();

	std::thread other([]() { free_agent_resources(); });
	free_agent_resources();
	other.join();
	free_agent_resources();

	const std::string output = ::testing::internal::GetCapturedStderr();
	release_stuck = true;

	EXPECT_TRUE(agent_teardown_started());
	EXPECT_TRUE(handles.empty());
	EXPECT_TRUE(idle_ended) << "the idle thread was not ended";
	EXPECT_EQ(1u, count(output, "Orvane Agent stopped. Orvane 3.0.31-4 (revision 3e15255cda).\n")) << output;
	EXPECT_EQ(1u, count(output, "Warning: thread #2 did not stop in time\n")) << output;
	EXPECT_EQ(2u, count(output, "\n")) << output;
}
}  // namespace
