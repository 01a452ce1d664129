/*
 * Checks the result-code names, the internal error text and the allocation wrappers of orvcommon.
 * The allocation tests go from normal use, through a reported misuse that still returns memory, to
 * exhaustion, which must end the process with exit code 1. Those last cases are death tests, so
 * the exit happens in a child process and the parent only inspects its exit code and stderr.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "orvcommon.h"

#ifdef __SANITIZE_ADDRESS__
// Let impossible allocations fail with null, as the C library does, so that
// the wrappers' own out-of-memory path is what gets tested.
extern "C" const char* __asan_default_options()
{
	return "allocator_may_return_null=1";
}
#endif

namespace
{
TEST(result, names)
{
	// The last two rows are bare numbers without a named code, one negative and one positive, and
	// expect the fallback text.
	const std::pair<int, const char*> results[] = {{SUCCEED, "SUCCEED"}, {FAIL, "FAIL"},
			{NOTSUPPORTED, "NOTSUPPORTED"}, {NETWORK_ERROR, "NETWORK_ERROR"}, {TIMEOUT_ERROR, "TIMEOUT_ERROR"},
			{AGENT_ERROR, "AGENT_ERROR"}, {GATEWAY_ERROR, "GATEWAY_ERROR"}, {CONFIG_ERROR, "CONFIG_ERROR"},
			{-8, "unknown"}, {1, "unknown"}};

	for (const auto& [code, name] : results)
		EXPECT_STREQ(name, orv_result_text(code)) << code;
}

TEST(result, internal_error_message)
{
	EXPECT_EQ("ERROR [file:queue.cpp,line:321] Something impossible has just happened.",
			orv_internal_error_text("queue.cpp", 321));
}

TEST(memory, wrappers_allocate_and_keep_contents)
{
	// A zero-size request must still give a non-null pointer.
	void* p = orv_malloc(__FILE__, __LINE__, nullptr, 0);

	ASSERT_NE(nullptr, p);
	orv_free(p);

	auto* bytes = static_cast<unsigned char*>(ORV_MALLOC(nullptr, 300));

	ASSERT_NE(nullptr, bytes);
	// Five bytes take the terminating null along, so the string comparison after the move to a
	// larger block is valid.
	std::memcpy(bytes, "kept", 5);
	bytes = static_cast<unsigned char*>(orv_realloc(__FILE__, __LINE__, bytes, 100000));
	EXPECT_STREQ("kept", reinterpret_cast<char*>(bytes));
	std::free(bytes);
	orv_free(nullptr);
}

TEST(memory, allocating_over_a_live_pointer_is_reported)
{
	void* old = ORV_MALLOC(nullptr, 8);

	testing::internal::CaptureStderr();

	// A non-null old pointer is only reported: the call still returns a new block and leaves the
	// old one allocated, so both are freed below.
	void* fresh = orv_malloc("cache.cpp", 77, old, 16);

	std::string err = testing::internal::GetCapturedStderr();

	EXPECT_NE(nullptr, fresh);
	EXPECT_NE(std::string::npos, err.find("[file:cache.cpp,line:77] orv_malloc: allocating already allocated "
			"memory. Please report this to Orvane developers."))
			<< err;
	std::free(old);
	std::free(fresh);
}

volatile size_t impossible_size = SIZE_MAX;

TEST(memory_DeathTest, exhaustion_ends_the_process_with_the_request)
{
	EXPECT_EXIT(orv_malloc("big.cpp", 11, nullptr, impossible_size), testing::ExitedWithCode(1),
			"\\[file:big\\.cpp,line:11\\] orv_malloc: out of memory\\. Requested 18446744073709551615 bytes\\.");
	EXPECT_EXIT(orv_realloc("big.cpp", 12, nullptr, impossible_size - 1), testing::ExitedWithCode(1),
			"\\[file:big\\.cpp,line:12\\] orv_realloc: out of memory\\. Requested 18446744073709551614 bytes\\.");
}

TEST(memory_DeathTest, failing_new_ends_the_process)
{
#ifdef __SANITIZE_ADDRESS__
	GTEST_SKIP() << "the sanitizer's operator new does not call the new handler";
#else
	EXPECT_EXIT(
			{
				orv_install_new_handler();
				void* p = ::operator new(impossible_size / 2);
				::operator delete(p);
			},
			testing::ExitedWithCode(1), "operator new: out of memory\\.");
#endif
}
}  // namespace
