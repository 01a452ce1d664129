// Windows process checks of the command-execution tests.
#include "exec_test_util.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace exec_test
{
std::string own_path()
{
	wchar_t buf[MAX_PATH];
	DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
	std::string out;

	// Characters outside ASCII become '?', which keeps the ASCII file name at the end intact for
	// the comparison in main. If the call fails, n is 0 and the result is empty.
	for (DWORD i = 0; i < n; i++)
		out += static_cast<char>(buf[i] < 0x80 ? buf[i] : '?');

	return out;
}

unsigned long own_pid()
{
	return GetCurrentProcessId();
}

unsigned long own_group()
{
	// Zero makes expect_nothing_left skip its process group checks.
	return 0;
}

bool wait_process_gone(unsigned long pid, std::chrono::milliseconds limit)
{
	HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);

	// A process that cannot be opened counts as ended.
	if (nullptr == process)
		return true;

	DWORD rc = WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
	CloseHandle(process);
	return WAIT_OBJECT_0 == rc;
}

bool wait_group_gone(unsigned long, std::chrono::milliseconds)
{
	return true;
}

bool process_running(unsigned long pid)
{
	// With a zero limit the wait returns at once, and a timeout means that the process still runs.
	return !wait_process_gone(pid, std::chrono::milliseconds(0));
}

void kill_process(unsigned long pid)
{
	HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);

	if (nullptr != process)
	{
		TerminateProcess(process, 1);
		CloseHandle(process);
	}
}

void helper_sleep(unsigned seconds)
{
	Sleep(seconds * 1000);
}

void binary_stdout()
{
	_setmode(_fileno(stdout), _O_BINARY);
}

std::string quote(const std::string& path)
{
	return "\"" + path + "\"";
}

std::string background_then(const std::string& background, const std::string& foreground)
{
	// start takes a first quoted argument as the window title, so an empty title must come before
	// the quoted program path.
	return "start \"\" /B " + background + " & " + foreground;
}
}  // namespace exec_test
