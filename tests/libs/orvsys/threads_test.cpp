#include "orvcommon.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Safety limit of the waits below: a hang fails the test instead of blocking.
constexpr unsigned deadline_ms = 60000;

// A thread that blocks until its gate opens, then ends with its code.
struct gate
{
	std::mutex lock;
	std::condition_variable changed;
	bool open = false;
	unsigned code = 0;

	void release()
	{
		{
			std::lock_guard<std::mutex> guard(lock);
			open = true;
		}
		changed.notify_all();
	}
};

unsigned gate_body(void* arg)
{
	auto* g = static_cast<gate*>(arg);
	std::unique_lock<std::mutex> guard(g->lock);

	g->changed.wait(guard, [&]() { return g->open; });

	return g->code;
}

struct sleeper
{
	gate started;
	orv_wake wake = orv_wake::timeout;
	long number = 0;
};

unsigned sleeper_body(void* arg)
{
	auto* s = static_cast<sleeper*>(arg);

	s->number = orv_thread_number();
	s->started.release();
	s->wake = orv_sleep_alertable(10 * 60 * 1000);

	return orv_thread_end_requested() ? 7 : 3;
}

void wait_open(gate& g)
{
	std::unique_lock<std::mutex> guard(g.lock);

	ASSERT_TRUE(g.changed.wait_for(guard, std::chrono::milliseconds(deadline_ms), [&]() { return g.open; }));
}
}  // namespace

TEST(Threads, WaitAnyNamesTheEndedThreadAndJoinGivesExitCodes)
{
	std::array<gate, 3> gates;
	std::array<orv_thread, 3> threads;
	std::string error;

	for (size_t i = 0; i < threads.size(); i++)
	{
		gates[i].code = 10 + static_cast<unsigned>(i);
		ASSERT_EQ(SUCCEED, orv_thread_create(threads[i], gate_body, &gates[i], error)) << error;
	}

	size_t index = 99;

	// All are blocked on their gates, so a zero wait cannot see an end.
	EXPECT_EQ(TIMEOUT_ERROR, orv_thread_wait_any(threads, 0, index, error));
	EXPECT_EQ(TIMEOUT_ERROR, orv_thread_wait_all(threads, 0, error));

	gates[1].release();
	ASSERT_EQ(SUCCEED, orv_thread_wait_any(threads, deadline_ms, index, error)) << error;
	EXPECT_EQ(1u, index);
	EXPECT_EQ(TIMEOUT_ERROR, orv_thread_wait_all(threads, 0, error));

	gates[0].release();
	gates[2].release();
	ASSERT_EQ(SUCCEED, orv_thread_wait_all(threads, deadline_ms, error)) << error;

	const orv_thread copy = threads[0];

	for (size_t i = 0; i < threads.size(); i++)
	{
		EXPECT_EQ(10 + i, orv_join_thread(threads[i]));
		EXPECT_EQ(nullptr, threads[i]);
	}

	// Joining closed the handle for every copy of it.
	EXPECT_EQ(FAIL, orv_thread_wait(copy, 0, error));
}

TEST(Threads, WaitsRefuseEmptyHandles)
{
	gate g;
	std::array<orv_thread, 2> threads;
	std::string error;
	size_t index;

	ASSERT_EQ(SUCCEED, orv_thread_create(threads[0], gate_body, &g, error)) << error;

	EXPECT_EQ(FAIL, orv_thread_wait_any(threads, 0, index, error));
	EXPECT_FALSE(error.empty());
	error.clear();
	EXPECT_EQ(FAIL, orv_thread_wait(threads[1], 0, error));
	EXPECT_FALSE(error.empty());
	EXPECT_EQ(FAIL, orv_thread_wait_all(std::span<const orv_thread>(), 0, error));

	orv_set_progname("test_orvsys");
	testing::internal::CaptureStderr();
	EXPECT_EQ(0u, orv_join_thread(threads[1]));
	std::string captured = testing::internal::GetCapturedStderr();
	std::string expected = orv_format("test_orvsys [%li]: Error on thread waiting. [", orv_thread_number());

	EXPECT_EQ(expected, captured.substr(0, expected.size())) << captured;

	g.release();
	EXPECT_EQ(0u, orv_join_thread(threads[0]));
}

TEST(Threads, EndRequestWakesAnAlertableSleep)
{
	sleeper s;
	orv_thread thread;
	std::string error;

	ASSERT_EQ(SUCCEED, orv_thread_create(thread, sleeper_body, &s, error)) << error;
	wait_open(s.started);

	ASSERT_EQ(SUCCEED, orv_thread_request_end(thread, error)) << error;
	ASSERT_EQ(SUCCEED, orv_thread_wait(thread, deadline_ms, error)) << error;
	EXPECT_EQ(7u, orv_join_thread(thread));
	EXPECT_EQ(orv_wake::ended, s.wake);
	EXPECT_NE(orv_thread_number(), s.number);

	// The request belonged to that thread only.
	EXPECT_EQ(orv_wake::timeout, orv_sleep_alertable(1));
	EXPECT_FALSE(orv_thread_end_requested());
}

TEST(Threads, EndRequestToAnEmptyHandleFails)
{
	orv_thread none;
	std::string error;

	EXPECT_EQ(FAIL, orv_thread_request_end(none, error));
	EXPECT_FALSE(error.empty());
}

namespace
{
thread_local int storage_marker = 0;

// Records, from its destructor, what the thread's storage holds then.
struct storage_probe
{
	std::atomic<int>* seen = nullptr;

	~storage_probe()
	{
		if (nullptr != seen)
			seen->store(storage_marker);
	}
};

thread_local storage_probe probe;

unsigned probe_body(void* arg)
{
	storage_marker = 42;
	probe.seen = static_cast<std::atomic<int>*>(arg);

	return 0;
}
}  // namespace

// A thread_local object's destructor runs before the thread's other
// thread-local storage is released: it still sees what the thread wrote
// there, not storage that was freed (or made anew) under it.
TEST(Threads, ThreadLocalDestructorsRunWhileTheThreadsStorageIsThere)
{
	std::atomic<int> seen{-1};
	orv_thread thread;
	std::string error;

	ASSERT_EQ(SUCCEED, orv_thread_create(thread, probe_body, &seen, error)) << error;
	ASSERT_EQ(SUCCEED, orv_thread_wait(thread, deadline_ms, error)) << error;
	orv_join_thread(thread);

	// A thread counts as ended once its function returns; its thread_local
	// objects may be destroyed just after that.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);

	while (-1 == seen.load() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();

	EXPECT_EQ(42, seen.load());
}
