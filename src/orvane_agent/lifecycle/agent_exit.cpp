// Teardown of the running agent.
#include "agent_exit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "agent_version.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvperf.h"
#include "orvsysinfo.h"

namespace
{
// Threads that are leaving on their own get this long before they are asked.
constexpr unsigned grace_ms = 1000;

enum class teardown_state
{
	not_started,
	running,
	done
};

std::mutex teardown_lock;
std::condition_variable teardown_finished;
teardown_state teardown = teardown_state::not_started;

agent_lifecycle_observer* observer = nullptr;
std::atomic<bool> failed{false};

// A slice of every wait of the teardown: progress is reported after each,
// well within the wait hint the service reported for its stop.
constexpr unsigned progress_slice_ms = 1000;

// Waits for the thread up to wait_ms in slices, reporting progress after
// each; SUCCEED once it has ended.
int wait_with_progress(const orv_thread& thread, unsigned wait_ms, std::string& error)
{
	for (;;)
	{
		const unsigned slice = wait_ms < progress_slice_ms ? wait_ms : progress_slice_ms;
		const int rc = orv_thread_wait(thread, slice, error);

		agent_report_progress();

		if (TIMEOUT_ERROR != rc || slice == wait_ms)
			return rc;

		wait_ms -= slice;
	}
}

[[noreturn]] void park_forever()
{
	for (;;)
		std::this_thread::sleep_for(std::chrono::hours(1));
}

// False when a thread was still running after its time was up: the data it
// may be reading must then outlive it.
std::atomic<bool> all_threads_ended{true};

// The time the end gives each thread, in seconds: the configured Timeout,
// set when the configuration is loaded; until then Timeout's default.
std::atomic<int> thread_end_limit_s{3};

// What agent_release_at_end() registered.
std::vector<void (*)()>& releases()
{
	static std::vector<void (*)()> registered;
	return registered;
}

std::vector<orv_thread> started_threads(const std::vector<orv_thread>& handles)
{
	std::vector<orv_thread> started;

	for (const orv_thread& handle : handles)
	{
		if (nullptr != handle)
			started.push_back(handle);
	}

	return started;
}

// Asks every thread to end and waits for each one, all together no longer
// than limit_ms: a thread stuck in a call that does not wake must not keep
// the agent from stopping. True when every thread has ended.
bool end_threads(std::vector<orv_thread>& handles, unsigned limit_ms)
{
	const std::vector<orv_thread> started = started_threads(handles);
	std::string error;
	bool all_ended = true;

	if (!started.empty())
		orv_thread_wait_all(started, grace_ms, error);

	agent_report_progress();

	for (const orv_thread& handle : started)
		orv_thread_request_end(handle, error);

	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);

	for (std::size_t i = 0; i < handles.size(); i++)
	{
		if (nullptr == handles[i])
			continue;

		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now());
		const unsigned wait_ms = 0 < left.count() ? static_cast<unsigned>(left.count()) : 0;

		if (SUCCEED == wait_with_progress(handles[i], wait_ms, error))
			orv_join_thread(handles[i]);
		else
		{
			orv_log(LOG_LEVEL_WARNING, "thread #%d did not stop in time", static_cast<int>(i + 1));
			all_ended = false;
		}

		handles[i].reset();
	}

	handles.clear();

	return all_ended;
}

// Ends the agent's threads within Timeout; notes when a thread is left
// running, the agent's own or a data thread that outlived its request.
void end_agent_threads()
{
	const unsigned limit_ms = static_cast<unsigned>(thread_end_limit_s.load()) * 1000;

	if (!end_threads(agent_thread_handles(), limit_ms) || 0 != orv_late_data_threads())
		all_threads_ended = false;
}

void release_and_log_stop()
{
	end_agent_threads();

	// A thread that is still running may be using the metric table, the
	// aliases and the counters; the end of the process reclaims them then.
	if (all_threads_ended)
	{
		orv_metrics_release();
		orv_aliases_free();
		free_collector_data();
		release_perf_collector();
		for (void (*release)() : releases())
			release();
		agent_report_progress();
	}

	// Only what this thread initialised for WMI; other threads keep theirs.
	orv_com_release();

	orv_log(LOG_LEVEL_INFORMATION, "Orvane Agent stopped. Orvane %s (revision %s).", ORV_AGENT_VERSION,
			ORV_AGENT_REVISION);

	// A thread that is still running may be in the middle of a log line: the
	// log's lock and destination stay as they are until the process ends, so
	// that its lines still land where the others did.
	if (all_threads_ended)
		orv_log_close();
}

// Ends the process with status; static data is left alone when a thread did
// not stop in time and may still use it.
[[noreturn]] void end_process(int status)
{
	if (all_threads_ended)
		std::exit(status);

	std::fflush(nullptr);
	std::_Exit(status);
}

std::atomic<bool> thread_start_failed{false};
}  // namespace

void agent_release_at_end(void (*release)())
{
	releases().push_back(release);
}

void agent_set_thread_end_limit(int timeout_seconds)
{
	thread_end_limit_s = timeout_seconds;
}

void agent_set_lifecycle_observer(agent_lifecycle_observer* watcher)
{
	observer = watcher;
}

void agent_report_progress()
{
	if (nullptr != observer)
		observer->progress();
}

void agent_report_ready()
{
	if (nullptr != observer)
		observer->ready();
}

void agent_note_failure()
{
	failed = true;
}

std::vector<orv_thread>& agent_thread_handles()
{
	static std::vector<orv_thread> handles;
	return handles;
}

bool agent_teardown_started()
{
	std::lock_guard<std::mutex> guard(teardown_lock);
	return teardown_state::not_started != teardown;
}

void free_agent_resources()
{
	{
		std::unique_lock<std::mutex> guard(teardown_lock);

		if (teardown_state::not_started != teardown)
		{
			teardown_finished.wait(guard, []() { return teardown_state::done == teardown; });
			return;
		}

		teardown = teardown_state::running;
	}

	if (nullptr != observer)
		observer->stopping();

	release_and_log_stop();

	{
		std::lock_guard<std::mutex> guard(teardown_lock);
		teardown = teardown_state::done;
	}
	teardown_finished.notify_all();
}

bool agent_claim_process_end()
{
	static std::atomic<bool> claimed{false};

	return !claimed.exchange(true);
}

void agent_end_process()
{
	if (nullptr != observer)
		observer->ended(failed ? ORV_AGENT_FAILURE_CODE : 0);

	end_process(EXIT_SUCCESS);
}

void agent_thread_start_failed()
{
	thread_start_failed = true;
	orv_set_running(false);
}

bool agent_thread_start_failure()
{
	return thread_start_failed;
}

void agent_exit_after_thread_failure()
{
	// Whoever claimed it is ending the process.
	if (!agent_claim_process_end())
		park_forever();

	end_agent_threads();

	if (nullptr != observer)
		observer->ended(ORV_AGENT_FAILURE_CODE);

	end_process(EXIT_FAILURE);
}

void agent_exit_critical(const std::string& message)
{
	orv_log(LOG_LEVEL_CRIT, "%s", message.c_str());
	agent_exit_failure();
}

void agent_exit_failure()
{
	if (!agent_claim_process_end())
		park_forever();

	if (nullptr != observer)
		observer->ended(ORV_AGENT_FAILURE_CODE);

	std::exit(EXIT_FAILURE);
}

void orv_on_exit()
{
	if (!agent_claim_process_end())
	{
		// Whoever claimed it is ending the process.
		park_forever();
	}

	orv_log(LOG_LEVEL_DEBUG, "orv_on_exit() called");
	free_agent_resources();
	agent_end_process();
}
