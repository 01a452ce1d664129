// The installer's run of a program keeps its deadline for a program that
// neither writes nor ends: the program is ended and the run fails, instead
// of the installation waiting on the program's output for as long as it
// runs. The program here is this test program, started again with a
// variable in its environment that makes it stay without writing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "orvcommon.h"
#include "setup_run.h"

namespace
{
constexpr const wchar_t* idle_variable = L"ORV_SETUP_RUN_IDLE";
// How long the idle program stays, far beyond the deadline of the run.
constexpr DWORD idle_ms = 30000;
constexpr DWORD deadline_ms = 3000;

// In the program that the test starts (its environment says so), nothing
// else runs: before the tests are even set up it stays, writing nothing.
[[maybe_unused]] const bool idle_program = []
{
	if (0 != GetEnvironmentVariableW(idle_variable, nullptr, 0))
	{
		Sleep(idle_ms);
		ExitProcess(0);
	}

	return false;
}();

std::wstring this_program()
{
	std::vector<wchar_t> path(32768);
	const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));

	return std::wstring(path.data(), length);
}

TEST(SetupRun, ProgramThatDoesNotEndIsEndedAtTheDeadline)
{
	const std::wstring command = L"\"" + this_program() + L"\"";
	std::string output, error;
	DWORD exit_code = 0;

	// The started program inherits this environment.
	ASSERT_TRUE(SetEnvironmentVariableW(idle_variable, L"1"));

	const ULONGLONG started = GetTickCount64();
	const int rc = setup_win32::run_program(command, std::wstring(), deadline_ms, output, exit_code, error);
	const ULONGLONG returned = GetTickCount64();

	SetEnvironmentVariableW(idle_variable, nullptr);

	EXPECT_EQ(FAIL, rc);
	EXPECT_EQ("the program " + setup_win32::utf8(command) + " did not end", error);
	// Ended at its deadline, not when the idle program would have ended.
	EXPECT_GT(started + idle_ms, returned);
}
}  // namespace
