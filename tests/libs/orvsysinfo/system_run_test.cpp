// system.run through the dispatcher: parameters, modes, remote-command
// permission, logging and command failures.
#include "sysinfo_fixture.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace
{
// A Windows shell ends its lines with "\r\n"; dropping the carriage returns lets one expected text
// serve every platform.
std::string without_cr(std::string text)
{
	std::erase(text, '\r');
	return text;
}

class system_run : public builtin_table
{
protected:
	void SetUp() override
	{
		// The base set-up has to run first: it resets the settings to their defaults and would
		// undo the two values below. The inherited tear-down resets them again.
		builtin_table::SetUp();
		orv_metric_settings().enable_remote_commands = 1;
		orv_metric_settings().timeout = 30;
	}
};

struct run_case
{
	const char* key;
	int rc;
	const char* text;  // the text value, or the message on NOTSUPPORTED
};

TEST_F(system_run, parameters_and_modes)
{
	// The newline that echo writes last is missing from the expected texts, while the one between
	// two lines stays. An empty second parameter acts like "wait". There is no blank before "&&"
	// because the echo of the Windows shell would print it.
	const run_case cases[] = {
			{"system.run[echo test]", SUCCEED, "test"},
			{"system.run[echo test,wait]", SUCCEED, "test"},
			{"system.run[echo test,]", SUCCEED, "test"},
			{"system.run[\"echo a&& echo b\"]", SUCCEED, "a\nb"},
			// No output is an empty text, and the exit status does not count.
			{"system.run[exit 0]", SUCCEED, ""},
			{"system.run[exit 7]", SUCCEED, ""},
			{"system.run", NOTSUPPORTED, "Invalid first parameter."},
			{"system.run[]", NOTSUPPORTED, "Invalid first parameter."},
			{"system.run[,wait]", NOTSUPPORTED, "Invalid first parameter."},
			{"system.run[echo test,wait,x]", NOTSUPPORTED, "Too many parameters."},
			// The mode is case-sensitive.
			{"system.run[echo test,NOWAIT]", NOTSUPPORTED, "Invalid second parameter."},
			{"system.run[echo test,Wait]", NOTSUPPORTED, "Invalid second parameter."},
	};

	for (const run_case& c : cases)
	{
		// The trace names the key in every failure below, as the cases share the same checks.
		SCOPED_TRACE(c.key);
		orv_metric_result result;

		ASSERT_EQ(c.rc, orv_dispatch_item(c.key, 0, result));

		if (SUCCEED == c.rc)
		{
			// Comparing the whole mask also proves that no other kind of value was set.
			EXPECT_EQ(RESULT_TEXT, result.present);
			EXPECT_EQ(c.text, without_cr(result.text_value));
		}
		else
		{
			EXPECT_EQ(c.text, result.message);
		}
	}
}

TEST_F(system_run, remote_commands_need_permission_unless_local)
{
	orv_metric_settings().enable_remote_commands = 0;
	orv_metric_result result;

	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item("system.run[echo test]", DISPATCH_ALIAS, result));
	EXPECT_EQ("Remote commands are not enabled.", result.message);

	// The setting is still 0 here; the local flag alone lets the command run.
	ASSERT_EQ(SUCCEED, orv_dispatch_item("system.run[echo test]", DISPATCH_LOCAL | DISPATCH_ALIAS, result));
	EXPECT_EQ("test", result.text_value);
}

TEST_F(system_run, logged_at_warning_level_only_when_asked)
{
	for (int log_remote : {1, 0})
	{
		orv_metric_settings().log_remote_commands = log_remote;
		orv_metric_result result;

		testing::internal::CaptureStderr();
		const int rc = orv_dispatch_item("system.run[echo logged]", 0, result);
		// The capture is ended before the ASSERT below, which may leave the test and would
		// otherwise leave stderr redirected.
		const std::string err = testing::internal::GetCapturedStderr();

		ASSERT_EQ(SUCCEED, rc) << result.message;
		// Both sides are booleans, so the test fails on a missing log line with 1 and equally on
		// an unwanted one with 0.
		EXPECT_EQ(1 == log_remote, std::string::npos != err.find("Executing command 'echo logged'")) << err;
	}
}

TEST_F(system_run, nowait_starts_the_command_and_gives_one)
{
	// The clock reading gives each run its own directory, so a marker left by an earlier run is
	// not taken for this one's.
	const auto dir = std::filesystem::temp_directory_path() /
			("orvrun_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
	std::filesystem::create_directory(dir);
	const std::string marker = (dir / "started").string();
	// Once the key's quotes are resolved, the command is: echo started> "<marker>". The inner
	// quotes keep a path with blanks in one piece for the shell.
	const std::string key = "system.run[\"echo started> \\\"" + marker + "\\\"\",nowait]";
	orv_metric_result result;

	ASSERT_EQ(SUCCEED, orv_dispatch_item(key.c_str(), 0, result)) << result.message;
	EXPECT_EQ(RESULT_UINT64, result.present);
	EXPECT_EQ(1u, result.uint_value);

	// The command runs on its own; wait for its file with a deadline.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	std::error_code ec;
	while (!std::filesystem::exists(marker, ec) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));

	EXPECT_TRUE(std::filesystem::exists(marker, ec)) << "the command did not run";
	// With the error code, a directory that cannot be removed does not throw and so does not fail
	// the test.
	std::filesystem::remove_all(dir, ec);
}

TEST_F(system_run, command_over_time_limit_fails_with_message)
{
	orv_metric_settings().timeout = 1;
#ifdef _WIN32
	// Ping waits about a second between its requests, so 30 of them far outlast the limit of one
	// second.
	const char* key = "system.run[ping -n 30 127.0.0.1]";
#else
	const char* key = "system.run[sleep 30]";
#endif
	orv_metric_result result;

	// A command that runs too long makes the item unsupported, unlike one that ends with a
	// non-zero status.
	EXPECT_EQ(NOTSUPPORTED, orv_dispatch_item(key, 0, result));
	EXPECT_EQ(RESULT_MSG, result.present);
	EXPECT_EQ("Timeout while executing a shell script.", result.message);
}
}  // namespace
