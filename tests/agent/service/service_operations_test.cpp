// The four service tasks against the in-memory service platform: what each
// prints, what it leaves behind, and that every handle it opened is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stderr_lines.h"
#include "command_line.h"
#include "orvcommon.h"
#include "service_operations.h"
#include "testutil/fake_service_platform.h"

namespace
{
using step = fake_service_platform::step;
using lines = std::vector<std::string>;

// The relative "agent.conf" has no colon, so the fake's full_path() puts the current folder in
// front and the tests expect C:\work\agent.conf. The false keeps --multiple-agents off the command
// line.
const service_task_settings plain{"Orvane Agent", "Orvane Agent", "agent.conf", false};

// gtest builds a new fixture object for each test, so every test starts with no services, no event
// sources and no step told to fail.
class ServiceOperations : public ::testing::Test
{
protected:
	fake_service_platform platform;

	// Runs one task and returns its log lines for the caller to compare. The result code and the
	// handle count are checked here, so each call also covers the closing of handles on its own
	// path, failures included.
	lines run(int task, const service_task_settings& settings, int expected_rc)
	{
		// stderr_lines() drops what the callable returns, so the result code leaves the lambda
		// through this captured variable.
		int rc = 0;
		lines out = stderr_lines([&]() { rc = service_operation(platform, task, settings); });

		EXPECT_EQ(expected_rc, rc);
		EXPECT_EQ(0, platform.open_handles) << "a handle was left open";

		return out;
	}
};

TEST_F(ServiceOperations, InstallCreatesServiceAndEventSource)
{
	EXPECT_EQ((lines{"service [Orvane Agent] installed successfully",
					  "event source [Orvane Agent] installed successfully"}),
			run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED));

	// at() throws when the service is missing, where operator[] would insert an empty record and
	// hide that the install left nothing.
	const auto& service = platform.services.at("Orvane Agent");

	EXPECT_EQ("\"C:\\Program Files\\Orvane\\orvane_duvure.exe\" --config \"C:\\work\\agent.conf\"",
			service.command_line);
	EXPECT_EQ("Provides system monitoring", service.description);
	EXPECT_EQ("C:\\Program Files\\Orvane\\orvane_duvure.exe", platform.event_sources.at("Orvane Agent"));
}

TEST_F(ServiceOperations, InstallForHostNamesBothAndPassesMultipleAgents)
{
	// This configuration path contains a colon, so full_path() returns it unchanged. The true adds
	// --multiple-agents ahead of --config.
	const service_task_settings host{"Orvane Agent [h1]", "Orvane Agent [h1]", "D:\\conf\\h1.conf", true};

	EXPECT_EQ((lines{"service [Orvane Agent [h1]] installed successfully",
					  "event source [Orvane Agent [h1]] installed successfully"}),
			run(AGENT_TASK_INSTALL_SERVICE, host, SUCCEED));
	EXPECT_EQ("\"C:\\Program Files\\Orvane\\orvane_duvure.exe\" --multiple-agents --config \"D:\\conf\\h1.conf\"",
			platform.services.at("Orvane Agent [h1]").command_line);
	EXPECT_EQ(1u, platform.event_sources.count("Orvane Agent [h1]"));
}

// The program file without the extension: the command line and the message
// file both name the file that Windows actually loads.
TEST_F(ServiceOperations, InstallCompletesExecutableForCommandLineAndMessageFile)
{
	platform.program = "C:\\agents\\orvane_duvure";

	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);
	EXPECT_EQ("\"C:\\agents\\orvane_duvure.exe\" --config \"C:\\work\\agent.conf\"",
			platform.services.at("Orvane Agent").command_line);
	EXPECT_EQ("C:\\agents\\orvane_duvure.exe", platform.event_sources.at("Orvane Agent"));
}

// The fake reports a duplicate through the exists flag, and the task then prints its own message
// without the fake's error text. No event source line follows, so the install ends there.
TEST_F(ServiceOperations, SecondInstallFails)
{
	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);
	EXPECT_EQ((lines{"ERROR: service [Orvane Agent] already exists"}), run(AGENT_TASK_INSTALL_SERVICE, plain, FAIL));
}

TEST_F(ServiceOperations, InstallFailures)
{
	// Each row fails one step of the install. The expected lines show how far the task got: a
	// failed connect or create ends it at once, while a failed open or describe still goes on to
	// the event source.
	struct
	{
		step failing;
		int rc;
		lines out;
		// A failure after the service was created does not undo the creation. With add_source
		// failing the task returns FAIL, yet the service stays in the table.
		bool service_left;
	} cases[] = {
		{step::connect, FAIL, {"ERROR: cannot connect to Service Manager: " + fake_service_platform::error_text(step::connect)},
				false},
		{step::create, FAIL, {"ERROR: cannot create service [Orvane Agent]: " +
				fake_service_platform::error_text(step::create)}, false},
		// The description is only reported.
		{step::describe, SUCCEED, {"service [Orvane Agent] installed successfully",
				"service description update failed: " + fake_service_platform::error_text(step::describe),
				"event source [Orvane Agent] installed successfully"}, true},
		{step::open, SUCCEED, {"service [Orvane Agent] installed successfully",
				"service description update failed: " + fake_service_platform::error_text(step::open),
				"event source [Orvane Agent] installed successfully"}, true},
		{step::add_source, FAIL, {"service [Orvane Agent] installed successfully",
				"unable to create registry key: " + fake_service_platform::error_text(step::add_source)}, true},
	};

	for (const auto& c : cases)
	{
		// The trace shows the number of the step in its enum, for example 7 for add_source, which
		// is also the last digit of that step's error text.
		SCOPED_TRACE(static_cast<int>(c.failing));
		// A case may leave its service behind, and the next install would then stop at "already
		// exists" instead of reaching the step under test. The fresh platform also clears the
		// failing set, so it must come before the next assignment.
		platform = fake_service_platform{};
		platform.failing = {c.failing};

		EXPECT_EQ(c.out, run(AGENT_TASK_INSTALL_SERVICE, plain, c.rc));
		EXPECT_EQ(c.service_left, 0 != platform.services.count("Orvane Agent"));
	}
}

TEST_F(ServiceOperations, StartAndStop)
{
	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);

	EXPECT_EQ((lines{"service [Orvane Agent] started successfully"}), run(AGENT_TASK_START_SERVICE, plain, SUCCEED));
	EXPECT_TRUE(platform.services.at("Orvane Agent").running);
	EXPECT_EQ((lines{"service [Orvane Agent] stopped successfully"}), run(AGENT_TASK_STOP_SERVICE, plain, SUCCEED));
	EXPECT_FALSE(platform.services.at("Orvane Agent").running);

	// Both steps can fail at once because each task meets only its own. The service is still
	// installed, so opening it succeeds and the error comes from the start or stop itself.
	platform.failing = {step::start, step::stop};
	// The message holds a "]: " of its own. It survives because stderr_lines() cuts at the first
	// one in the line, which belongs to the log prefix.
	EXPECT_EQ((lines{"ERROR: cannot start service [Orvane Agent]: " + fake_service_platform::error_text(step::start)}),
			run(AGENT_TASK_START_SERVICE, plain, FAIL));
	EXPECT_EQ((lines{"ERROR: cannot stop service [Orvane Agent]: " + fake_service_platform::error_text(step::stop)}),
			run(AGENT_TASK_STOP_SERVICE, plain, FAIL));
}

// The manager refuses to start a running service, to stop one that is not
// running, and, once a running service is deleted, everything but its stop
// until it has stopped; the tasks pass its words on.
TEST_F(ServiceOperations, ManagerRefusalsArePassedOn)
{
	const std::string name = "Orvane Agent";
	struct task_case
	{
		int task;
		int rc;
		lines out;
		bool left, running;
	};
	const task_case cases[] = {
		{AGENT_TASK_INSTALL_SERVICE, SUCCEED, {"service [" + name + "] installed successfully",
				"event source [" + name + "] installed successfully"}, true, false},
		{AGENT_TASK_STOP_SERVICE, FAIL, {"ERROR: cannot stop service [" + name + "]: " +
				fake_service_platform::not_active}, true, false},
		{AGENT_TASK_START_SERVICE, SUCCEED, {"service [" + name + "] started successfully"}, true, true},
		{AGENT_TASK_START_SERVICE, FAIL, {"ERROR: cannot start service [" + name + "]: " +
				fake_service_platform::already_running}, true, true},
		// Deleted while it runs: only marked, and its name stays taken.
		{AGENT_TASK_UNINSTALL_SERVICE, SUCCEED, {"service [" + name + "] uninstalled successfully",
				"event source [" + name + "] uninstalled successfully"}, true, true},
		{AGENT_TASK_INSTALL_SERVICE, FAIL, {"ERROR: cannot create service [" + name + "]: " +
				fake_service_platform::marked_for_deletion}, true, true},
		{AGENT_TASK_UNINSTALL_SERVICE, FAIL, {"ERROR: cannot remove service [" + name + "]: " +
				fake_service_platform::marked_for_deletion}, true, true},
		{AGENT_TASK_STOP_SERVICE, SUCCEED, {"service [" + name + "] stopped successfully"}, false, false},
	};

	for (const task_case& c : cases)
	{
		SCOPED_TRACE(c.out.front());
		EXPECT_EQ(c.out, run(c.task, plain, c.rc));
		ASSERT_EQ(c.left, 0 != platform.services.count(name));

		if (c.left)
		{
			EXPECT_EQ(c.running, platform.services.at(name).running);
		}
	}
}

TEST_F(ServiceOperations, TasksOnMissingServiceFailToOpen)
{
	// The error text after the service name is the one the fake's open() gives for a name that is
	// not in its table.
	const std::string missing = "ERROR: cannot open service [Orvane Agent]: [0x00000424] The specified service does"
			" not exist as an installed service.";

	for (int task : {AGENT_TASK_UNINSTALL_SERVICE, AGENT_TASK_START_SERVICE, AGENT_TASK_STOP_SERVICE})
		EXPECT_EQ((lines{missing}), run(task, plain, FAIL)) << task;

	// The service is still missing, yet the connection error is the one reported, because the task
	// connects before it opens anything.
	platform.failing = {step::connect};
	EXPECT_EQ((lines{"ERROR: cannot connect to Service Manager: " + fake_service_platform::error_text(step::connect)}),
			run(AGENT_TASK_STOP_SERVICE, plain, FAIL));
}

TEST_F(ServiceOperations, UninstallRemovesServiceThenEventSource)
{
	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);

	EXPECT_EQ((lines{"service [Orvane Agent] uninstalled successfully",
					  "event source [Orvane Agent] uninstalled successfully"}),
			run(AGENT_TASK_UNINSTALL_SERVICE, plain, SUCCEED));
	EXPECT_TRUE(platform.services.empty());
	EXPECT_TRUE(platform.event_sources.empty());
}

TEST_F(ServiceOperations, UninstallFailures)
{
	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);

	// A source that cannot be removed is only reported.
	platform.failing = {step::remove_source};
	// The service is already gone when the source fails, so the task still returns SUCCEED and the
	// event source stays in the table.
	EXPECT_EQ((lines{"service [Orvane Agent] uninstalled successfully",
					  "unable to uninstall event source [Orvane Agent]: " +
							  fake_service_platform::error_text(step::remove_source)}),
			run(AGENT_TASK_UNINSTALL_SERVICE, plain, SUCCEED));

	// The event source left from the first round does not disturb this install, since adding a
	// source overwrites its entry. The remove_source failure is still set, but an install never
	// removes a source.
	run(AGENT_TASK_INSTALL_SERVICE, plain, SUCCEED);
	// This assignment replaces the whole set, so removing the source would work again. That it is
	// still there at the end shows that a failed service removal stops the task before the source
	// is touched.
	platform.failing = {step::remove};
	EXPECT_EQ((lines{"ERROR: cannot remove service [Orvane Agent]: " + fake_service_platform::error_text(step::remove)}),
			run(AGENT_TASK_UNINSTALL_SERVICE, plain, FAIL));
	EXPECT_EQ(1u, platform.services.count("Orvane Agent"));
	EXPECT_EQ(1u, platform.event_sources.count("Orvane Agent"));
}
}  // namespace
