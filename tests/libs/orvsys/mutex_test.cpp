#include "orvcommon.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace
{
// Limit for waits that should succeed, so a lock that never comes free fails the test instead of
// hanging it.
constexpr unsigned deadline_ms = 60000;

unsigned acquire_and_release(void* arg)
{
	auto mutex = static_cast<orv_mutex_t>(arg);

	ORV_LOCK_ACQUIRE(mutex);
	ORV_LOCK_RELEASE(mutex);

	return 1;
}

unsigned acquire_and_leave(void* arg)
{
	ORV_LOCK_ACQUIRE(static_cast<orv_mutex_t>(arg));

	return 1;
}
}  // namespace

TEST(Mutex, ProcessNameCarriesTheProcessIdInLowerCaseHex)
{
	std::string name = orv_lock_process_name("ORV_MUTEX_LOG");
	std::smatch match;

	// The match must succeed before its group is read; the digits are then parsed as base 16 and
	// compared with the real process id.
	ASSERT_TRUE(std::regex_match(name, match, std::regex("ORV_MUTEX_LOG_PID_([0-9a-f]+)"))) << name;
	EXPECT_EQ(orv_process_id(), std::stoul(match[1].str(), nullptr, 16));
}

TEST(Mutex, CreateAcquireReleaseDestroy)
{
	orv_mutex_t mutex = ORV_MUTEX_NULL;

	ASSERT_EQ(SUCCEED, orv_lock_create(&mutex, nullptr));
	ASSERT_NE(ORV_MUTEX_NULL, mutex);

	// The owner may take it again; each acquire has its release.
	ORV_LOCK_ACQUIRE(mutex);
	ORV_LOCK_ACQUIRE(mutex);
	ORV_LOCK_RELEASE(mutex);
	ORV_LOCK_RELEASE(mutex);

	EXPECT_EQ(SUCCEED, orv_lock_destroy(&mutex));
	EXPECT_EQ(ORV_MUTEX_NULL, mutex);
	// The first destroy set the slot to null, and destroying a null slot also succeeds.
	EXPECT_EQ(SUCCEED, orv_lock_destroy(&mutex));

	// An empty slot makes locking a no-op.
	ORV_LOCK_ACQUIRE(mutex);
	ORV_LOCK_RELEASE(mutex);
}

TEST(Mutex, OneNameIsOneMutexAndOtherNamesAreOthers)
{
	std::string name = orv_lock_process_name("ORV_MUTEX_TEST");
	std::string other_name = orv_lock_process_name("ORV_MUTEX_OTHER");
	orv_mutex_t mine = ORV_MUTEX_NULL, same = ORV_MUTEX_NULL, other = ORV_MUTEX_NULL;
	std::string error;

	ASSERT_EQ(SUCCEED, orv_lock_create(&mine, name.c_str()));
	ASSERT_EQ(SUCCEED, orv_lock_create(&same, name.c_str()));
	ASSERT_EQ(SUCCEED, orv_lock_create(&other, other_name.c_str()));

	ORV_LOCK_ACQUIRE(mine);

	// The checks need other threads, because the owner itself could take the mutex again without
	// waiting.
	orv_thread free_thread, blocked_thread;

	// This mutex has another name, so the thread finishes although the first one is held.
	ASSERT_EQ(SUCCEED, orv_thread_create(free_thread, acquire_and_release, other, error)) << error;
	ASSERT_EQ(SUCCEED, orv_thread_wait(free_thread, deadline_ms, error)) << error;
	EXPECT_EQ(1u, orv_join_thread(free_thread));

	// While this thread holds the name, the other handle of it must wait.
	ASSERT_EQ(SUCCEED, orv_thread_create(blocked_thread, acquire_and_release, same, error)) << error;
	// Here the timeout is the expected result: the thread is blocked on the second handle until
	// the release below.
	EXPECT_EQ(TIMEOUT_ERROR, orv_thread_wait(blocked_thread, 200, error));
	ORV_LOCK_RELEASE(mine);
	ASSERT_EQ(SUCCEED, orv_thread_wait(blocked_thread, deadline_ms, error)) << error;
	EXPECT_EQ(1u, orv_join_thread(blocked_thread));

	EXPECT_EQ(SUCCEED, orv_lock_destroy(&mine));
	EXPECT_EQ(SUCCEED, orv_lock_destroy(&same));
	EXPECT_EQ(SUCCEED, orv_lock_destroy(&other));
}

TEST(MutexDeathTest, AbandonedMutexIsAnInternalError)
{
	// The join comes before the acquire, so the thread has ended as owner by then and the mutex is
	// abandoned, not merely held.
	EXPECT_EXIT(
			{
				orv_mutex_t mutex = ORV_MUTEX_NULL;
				orv_thread thread;
				std::string error;

				orv_lock_create(&mutex, nullptr);
				orv_thread_create(thread, acquire_and_leave, mutex, error);
				orv_join_thread(thread);
				ORV_LOCK_ACQUIRE(mutex);
			},
			testing::ExitedWithCode(1), "Something impossible has just happened");
}

TEST(MutexDeathTest, ReleaseByANonOwnerEndsTheProcess)
{
#if defined(__SANITIZE_THREAD__)
	// The thread checker reports the unlock by a non-owner that this test
	// makes on purpose, and ends the process with a status of its own. The
	// child that makes it is started afresh, so that it reads its options,
	// and makes no mutex reports; every other test keeps them.
	const std::string style = GTEST_FLAG_GET(death_test_style);
	const char* options = std::getenv("TSAN_OPTIONS");
	const std::string saved = nullptr != options ? options : "";

	GTEST_FLAG_SET(death_test_style, "threadsafe");
	setenv("TSAN_OPTIONS", (saved + ":report_mutex_bugs=0").c_str(), 1);
#endif
	EXPECT_EXIT(
			{
				orv_mutex_t mutex = ORV_MUTEX_NULL;

				orv_lock_create(&mutex, nullptr);
				ORV_LOCK_RELEASE(mutex);
			},
			testing::ExitedWithCode(1), "file:'.*mutex_test.cpp',line:.*. unlock failed: ");
#if defined(__SANITIZE_THREAD__)
	setenv("TSAN_OPTIONS", saved.c_str(), 1);
	GTEST_FLAG_SET(death_test_style, style);
#endif
}
