// The agent as a service against a service manager that checks every status
// report: it runs the real start of the agent, so each case runs in a child
// process of its own (the agent's start and teardown happen once per process).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "agent_config.h"
#include "agent_exit.h"
#include "command_line.h"
#include "orvcomms.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"
#include "orvsysinfo.h"
#include "service_run.h"
#include "testutil/fake_service_status.h"

namespace
{
constexpr auto report_limit = std::chrono::seconds(30);

// A port that nobody listens on at the moment, kept listening by the holder
// when it must stay taken.
unsigned short free_port(orv_listener& holder)
{
	for (unsigned port = 20000 + static_cast<unsigned>(std::rand() % 9000); port < 32000; port++)
	{
		if (SUCCEED == orv_tcp_listen(holder, "127.0.0.1", static_cast<unsigned short>(port)))
			return static_cast<unsigned short>(port);
	}

	return 0;
}

bool listening(unsigned short port)
{
	orv_connection s;

	return SUCCEED == orv_net_connect(s, nullptr, "127.0.0.1", port, 3, ORV_CONNECTION_UNENCRYPTED, nullptr,
			nullptr);
}

std::string transcript_path()
{
	const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string name = std::string(info->test_suite_name()) + "_" + info->name();

	for (char& c : name)
	{
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}

	return (std::filesystem::temp_directory_path() / ("orv_service_" + name + ".txt")).string();
}

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;

	text << in.rdbuf();
	return text.str();
}

// The agent's settings for a service that passive checks reach on port.
void configure_agent(unsigned short port, int timeout)
{
	agent_config& cfg = agent_configuration();
	std::string error;

	if (SUCCEED != orv_metrics_setup(error))
		std::_Exit(10);

	cfg.server = "127.0.0.1";
	cfg.hostname = "service-test";
	cfg.listen_ip = "127.0.0.1";
	cfg.listen_port = port;
	cfg.start_agents = 1;
	cfg.timeout = timeout;
	agent_set_thread_end_limit(timeout);
	cfg.log_type_number = LOG_TYPE_CONSOLE;
	cfg.debug_level = 3;
}

std::atomic<bool> release_stuck{false};

// A thread that no end-of-thread request wakes, so the stop takes its whole
// time limit.
unsigned stuck_thread(void*)
{
	while (!release_stuck)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));

	return 0;
}

// What the start-up failure cases change.
struct failure_case
{
	const char* name;
	std::function<void(agent_config&, unsigned short taken_port)> prepare;
};

class service_start_failure : public ::testing::TestWithParam<failure_case>
{
};

[[noreturn]] void run_failing_service(const failure_case& c, unsigned short taken_port, const std::string& path)
{
	static fake_service_manager manager;
	static service_status_reporter reporter(manager);

	manager.transcript_file = path;
	// The case's preparation runs where the configuration is loaded: in the
	// service, after start pending.
	service_run_agent(reporter, [&c, taken_port]() {
		configure_agent(0, 3);
		c.prepare(agent_configuration(), taken_port);
	});
}

// A start-up failure ends the service as stopped with the failure's code,
// and running is never reported.
TEST_P(service_start_failure, reports_stopped_with_an_exit_code)
{
	const failure_case& c = GetParam();
	const std::string path = transcript_path();
	orv_listener taken;
	const unsigned short port = free_port(taken);

	ASSERT_NE(0, port);
	std::filesystem::remove(path);

	EXPECT_EXIT(run_failing_service(c, port, path), ::testing::ExitedWithCode(1), "");

	const std::string transcript = read_file(path);

	EXPECT_EQ(std::string::npos, transcript.find("breach")) << transcript;
	EXPECT_EQ(std::string::npos, transcript.find("running")) << transcript;
	EXPECT_EQ(0u, transcript.rfind("start_pending cp=1 hint=2000 accepts=0 exit=0\n", 0)) << transcript;
	EXPECT_NE(std::string::npos, transcript.find("stopped cp=0 hint=0 accepts=0 exit=1\n")) << transcript;
	std::filesystem::remove(path);
	std::filesystem::remove(std::filesystem::temp_directory_path() / "orv_service_bad_configuration.conf");
}

const failure_case failure_cases[] = {
	{"bad_configuration",
			[](agent_config&, unsigned short) {
				agent_command_line command_line;

				command_line.config_file =
						(std::filesystem::temp_directory_path() / "orv_service_bad_configuration.conf").string();
				std::ofstream(command_line.config_file, std::ios::binary) << "NoSuchParameter=1\n";
				load_agent_config(ORV_CFG_FILE_REQUIRED, command_line);
			}},
	{"port_in_use", [](agent_config& cfg, unsigned short taken) { cfg.listen_port = taken; }},
	{"log_cannot_open",
			[](agent_config& cfg, unsigned short) {
				cfg.log_type_number = LOG_TYPE_FILE;
				cfg.log_file = (std::filesystem::temp_directory_path() / "orv-no-such-dir" / "x" / "agent.log").string();
			}},
	{"too_many_threads",
			[](agent_config& cfg, unsigned short taken) {
				// Listening works (a port next to the taken one), then the
				// thread count is refused.
				cfg.listen_port = taken + 1;
				cfg.start_agents = 64;
			}},
};

INSTANTIATE_TEST_SUITE_P(cases, service_start_failure, ::testing::ValuesIn(failure_cases),
		[](const ::testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

[[noreturn]] void run_and_stop_service(unsigned short port, const std::string& path)
{
	static fake_service_manager manager;
	static service_status_reporter reporter(manager);

	manager.transcript_file = path;
	manager.running_probe = [port]() { return listening(port); };
	// The stuck thread below holds the stop for a second's grace and the
	// whole Timeout: longer than the stop's wait hint.
	configure_agent(port, 5);

	std::thread([]() { service_run_agent(reporter, []() {}); }).detach();

	if (!manager.wait_for(service_state::running, report_limit))
		std::_Exit(3);

	orv_thread stuck;
	std::string error;

	if (SUCCEED != orv_thread_create(stuck, stuck_thread, nullptr, error))
		std::_Exit(4);

	agent_thread_handles().push_back(std::move(stuck));
	service_handle_control(reporter, service_control::stop);

	if (!manager.wait_for(service_state::stopped, report_limit))
		std::_Exit(5);

	std::_Exit(0);
}

// Running comes once the listener is open; the stop reports progress within
// every wait hint while the threads end, and ends as stopped without a code.
TEST(service_run, reports_running_when_serving_and_progress_while_stopping)
{
	const std::string path = transcript_path();
	unsigned short port;

	{
		orv_listener probe;
		port = free_port(probe);
	}

	ASSERT_NE(0, port);
	std::filesystem::remove(path);

	EXPECT_EXIT(run_and_stop_service(port, path), ::testing::ExitedWithCode(0), "");

	const std::string transcript = read_file(path);
	std::istringstream lines(transcript);
	std::string line;
	std::vector<std::string> states;
	unsigned stop_reports = 0;

	while (std::getline(lines, line))
	{
		const std::string state = line.substr(0, line.find(' '));

		if ("stop_pending" == state)
			stop_reports++;

		if (states.empty() || states.back() != state)
			states.push_back(state);
	}

	EXPECT_EQ(std::string::npos, transcript.find("breach")) << transcript;
	EXPECT_EQ((std::vector<std::string>{"start_pending", "running", "stop_pending", "stopped"}), states)
			<< transcript;
	EXPECT_LE(3u, stop_reports) << transcript;
	EXPECT_NE(std::string::npos, transcript.find("running cp=0 hint=0 accepts=1 exit=0\n")) << transcript;
	EXPECT_NE(std::string::npos, transcript.find("stopped cp=0 hint=0 accepts=0 exit=0\n")) << transcript;
	std::filesystem::remove(path);
}
}  // namespace
