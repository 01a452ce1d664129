// The installer's run of a program keeps its deadline for a program that
// stops writing and does not end: the program is ended and the run fails,
// instead of the installation waiting on the program's output for as long
// as it runs. The program here is this test program, asked to run its idle
// case.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "orvcommon.h"
#include "setup_run.h"

namespace
{
// How long the idle program stays, far beyond the deadline of the run.
constexpr DWORD idle_ms = 30000;
constexpr DWORD deadline_ms = 3000;

std::wstring this_program()
{
	std::vector<wchar_t> path(32768);
	const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));

	return std::wstring(path.data(), length);
}

// Started as a program of its own only: after the test framework's first
// lines it writes nothing and stays.
TEST(SetupRunIdle, DISABLED_StaysWithoutWriting)
{
	Sleep(idle_ms);
}

TEST(SetupRun, ProgramThatDoesNotEndIsEndedAtTheDeadline)
{
	const std::wstring command = L"\"" + this_program() +
			L"\" --gtest_filter=SetupRunIdle.DISABLED_StaysWithoutWriting --gtest_also_run_disabled_tests";
	std::string output, error;
	DWORD exit_code = 0;
	const ULONGLONG started = GetTickCount64();

	EXPECT_EQ(FAIL, setup_win32::run_program(command, std::wstring(), deadline_ms, output, exit_code, error));
	EXPECT_EQ("the program " + setup_win32::utf8(command) + " did not end", error);
	// Ended at its deadline, not when the idle program would have ended.
	EXPECT_GT(started + idle_ms, GetTickCount64());
}
}  // namespace
