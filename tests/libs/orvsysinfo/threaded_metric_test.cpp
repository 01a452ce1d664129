// Running a handler in a data thread bounded by Timeout.
#include "sysinfo_fixture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Globals, because a plain function has no other place to leave what it saw. The test reads them
// only after orv_execute_threaded_metric has returned.
std::vector<std::string> seen_params;
std::string seen_key;

int answer_seven(const orv_item_request& request, orv_metric_result& result)
{
	seen_key = request.key;
	seen_params = request.params;
	orv_result_set_uint(result, 7);
	return METRIC_OK;
}

// Leaves the result untouched, so the message the test finds must have been supplied by the caller
// of the handler.
int fail_silently(const orv_item_request&, orv_metric_result&)
{
	return METRIC_FAIL;
}

int fail_with_reason(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_msg(result, "Cannot obtain disk information.");
	return METRIC_FAIL;
}

// A handler that does not return until the test lets it, standing for a
// file system that does not answer.
struct gate
{
	std::mutex lock;
	std::condition_variable changed;
	bool open = false;
	bool finished = false;
};

// Has static storage because the handler is still waiting on it after the timed call has returned.
gate blocked_gate;

int wait_for_gate(const orv_item_request&, orv_metric_result& result)
{
	std::unique_lock<std::mutex> guard(blocked_gate.lock);
	// The predicate covers a gate opened before the wait began, as well as spurious wakeups.
	blocked_gate.changed.wait(guard, [] { return blocked_gate.open; });
	// Written after the caller has given up; the value 99 must never appear in the test's own
	// result.
	orv_result_set_uint(result, 99);
	blocked_gate.finished = true;
	blocked_gate.changed.notify_all();
	return METRIC_OK;
}

orv_item_request make_request(const char* text)
{
	orv_item_request request;
	EXPECT_EQ(SUCCEED, orv_parse_item_request(text, request));
	return request;
}

TEST_F(empty_table, threaded_handler_result_comes_back)
{
	const orv_item_request request = make_request("vfs.fs.size[c:,free]");
	orv_metric_result result;

	EXPECT_EQ(METRIC_OK, orv_execute_threaded_metric(answer_seven, request, result));
	EXPECT_EQ(RESULT_UINT64, result.present);
	EXPECT_EQ(7u, result.uint_value);
	EXPECT_EQ("vfs.fs.size", seen_key);
	EXPECT_EQ((std::vector<std::string>{"c:", "free"}), seen_params);
}

TEST_F(empty_table, threaded_failure_without_reason_gets_the_token)
{
	const orv_item_request request = make_request("k");
	orv_metric_result silent, reasoned;

	EXPECT_EQ(METRIC_FAIL, orv_execute_threaded_metric(fail_silently, request, silent));
	EXPECT_EQ(RESULT_MSG, silent.present);
	EXPECT_EQ("ORV_NOTSUPPORTED", silent.message);

	EXPECT_EQ(METRIC_FAIL, orv_execute_threaded_metric(fail_with_reason, request, reasoned));
	EXPECT_EQ("Cannot obtain disk information.", reasoned.message);
}

TEST_F(empty_table, late_handler_times_out_and_cannot_touch_the_result)
{
	// One second keeps the test short: the gate is still shut then, so the call can end only by
	// timeout.
	orv_metric_settings().timeout = 1;
	const orv_item_request request = make_request("k[slow]");
	orv_metric_result result;

	EXPECT_EQ(METRIC_FAIL, orv_execute_threaded_metric(wait_for_gate, request, result));
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ("Timeout while waiting for data.", result.message);

	// Let the late handler finish and make sure its value stays its own.
	std::unique_lock<std::mutex> guard(blocked_gate.lock);
	blocked_gate.open = true;
	blocked_gate.changed.notify_all();
	// The wait releases the mutex, which the handler must take again to get past its own wait. The
	// limit of 30 seconds turns a handler that never finishes into a failure and not a hang.
	ASSERT_TRUE(blocked_gate.changed.wait_for(guard, std::chrono::seconds(30), [] { return blocked_gate.finished; }));
	guard.unlock();

	// Checked again now that the handler has surely stored its 99: the value must still be 0 and
	// the message unchanged.
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ(0u, result.uint_value);
	EXPECT_EQ("Timeout while waiting for data.", result.message);
}

}  // namespace
