// The end of the agent while a thread is still running: a thread that does
// not stop in time keeps a working log until the process ends, and a worker
// that fails at its start leaves the end of the process to the main routine,
// which ends the other threads first. Each scenario runs in a child process,
// since the end of the agent happens once per process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agent_config.h"
#include "agent_exit.h"
#include "agent_main.h"
#include "agent_threads.h"
#include "listener.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"

namespace
{
namespace fs = std::filesystem;

constexpr const char* released_line = "stuck thread released";
constexpr const char* ended_marker = "idle thread ended";

std::atomic<bool> release_stuck{false};

// Stands for a thread that does not return when asked to end (as one
// blocked in a call that wakes late): from the request on it writes to the
// log all through the rest of the stop, and once more after it.
unsigned stuck_logging_thread(void*)
{
	while (orv_wake::ended != orv_sleep_alertable(0))
		std::this_thread::yield();

	for (int i = 0; !release_stuck; i++)
		orv_log(LOG_LEVEL_WARNING, "still stuck %d", i);

	orv_log(LOG_LEVEL_WARNING, "%s", released_line);
	return 0;
}

[[noreturn]] void stop_with_a_stuck_thread(const fs::path& log)
{
	// The lines of the stop are many: rotation keeps them to two files.
	if (std::string error; SUCCEED != orv_log_open(LOG_TYPE_FILE, LOG_LEVEL_WARNING, log.string().c_str(), 1,
			error))
	{
		std::fprintf(stderr, "%s\n", error.c_str());
		std::exit(2);
	}

	agent_configuration().timeout = 1;
	agent_set_thread_end_limit(1);

	std::vector<orv_thread>& handles = agent_thread_handles();
	std::string error;

	handles.resize(1);
	if (SUCCEED != orv_thread_create(handles[0], stuck_logging_thread, nullptr, error))
		std::exit(3);

	// The stop empties the slot; this copy still sees the thread's end.
	const orv_thread stuck = handles[0];

	free_agent_resources();
	release_stuck = true;

	if (SUCCEED != orv_thread_wait(stuck, 30000, error))
		std::exit(4);

	agent_end_process();
}

// The lines of a file, appended to lines.
void add_lines_of(const fs::path& path, std::vector<std::string>& lines)
{
	std::ifstream in(path, std::ios::binary);

	for (std::string line; std::getline(in, line);)
	{
		if (!line.empty() && '\r' == line.back())
			line.pop_back();
		lines.push_back(line);
	}
}

TEST(AgentStuckThread, KeepsWritingToTheLogAfterTheStop)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");

	const fs::path dir = fs::path("agent_work") / "stuck_thread_log";
	const fs::path log = dir / "agent.log";

	fs::remove_all(dir);
	fs::create_directories(dir);

	EXPECT_EXIT(stop_with_a_stuck_thread(log), testing::ExitedWithCode(0), "");

	// The stop banner, then the stuck thread's late line, written as a log
	// line of the file destination rather than a standard-error fallback.
	static const std::regex header(R"( *[0-9]+:[0-9]{8}:[0-9]{6}\.[0-9]{3} )");
	std::vector<std::string> lines;

	add_lines_of(fs::path(log.string() + ".old"), lines);
	add_lines_of(log, lines);
	std::size_t banner = lines.size(), released = lines.size();

	for (std::size_t i = 0; i < lines.size(); i++)
	{
		if (std::string::npos != lines[i].find("Orvane Agent stopped. Orvane 3.0.31-4 (revision 3e15255cda)."))
			banner = i;
		if (std::string::npos != lines[i].find(released_line))
			released = i;
	}

	ASSERT_LT(banner, lines.size());
	ASSERT_LT(released, lines.size());
	EXPECT_LT(banner, released);

	const std::string& late = lines[released];
	const std::string head = late.substr(0, late.size() - std::string(released_line).size());

	EXPECT_TRUE(std::regex_match(head, header)) << late;

	if (!HasFailure())
		fs::remove_all(dir);
}

unsigned idle_thread(void*)
{
	while (orv_wake::ended != orv_sleep_alertable(ORV_WAIT_INFINITE))
		;

	std::fputs(ended_marker, stderr);
	std::fputc('\n', stderr);
	std::fflush(stderr);
	return 0;
}

[[noreturn]] void run_with_a_listener_without_its_argument()
{
	agent_configuration().timeout = 1;
	agent_set_thread_end_limit(1);

	std::vector<orv_thread>& handles = agent_thread_handles();
	std::string error;
	auto args = std::make_unique<orv_thread_args_t>(orv_thread_args_t{2, 1, ORV_THREAD_LISTENER, nullptr,
			listener_thread});

	handles.resize(2);
	if (SUCCEED != orv_thread_create(handles[0], idle_thread, nullptr, error))
		std::exit(3);
	if (SUCCEED != orv_thread_create(handles[1], listener_thread, args.get(), error))
		std::exit(3);
	args.release();  // the listener owns it now

	agent_run_until_stopped();
}

TEST(AgentStuckThread, AWorkerThatCannotStartEndsTheAgentThroughTheMainRoutine)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");

	// The internal-error line and status 1 as before, but only after the
	// other threads were asked to end; and no second account of the end.
	EXPECT_EXIT(run_with_a_listener_without_its_argument(), testing::ExitedWithCode(1),
			testing::AllOf(testing::HasSubstr("Something impossible has just happened."),
					testing::HasSubstr(ended_marker),
					testing::Not(testing::HasSubstr("One thread has terminated unexpectedly"))));
}
}  // namespace
