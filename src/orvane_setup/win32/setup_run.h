// Windows build only: what the installer's steps need of the system beyond
// the installer itself: text conversions, the system's words for an error,
// an owned handle, and running a program to its end or its deadline.
#ifndef ORVANE_SETUP_RUN_H
#define ORVANE_SETUP_RUN_H

#include <windows.h>

#include <string>

namespace setup_win32
{
std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);

// "[code] text", the text as the system words the error.
std::string system_error_text(DWORD code);

// A handle closed when its owner goes. CreateFileW fails with
// INVALID_HANDLE_VALUE, most other calls with NULL: both are kept as NULL.
struct win_handle
{
	HANDLE handle = nullptr;

	win_handle() = default;
	explicit win_handle(HANDLE h) : handle(INVALID_HANDLE_VALUE == h ? nullptr : h) {}
	win_handle(const win_handle&) = delete;
	win_handle& operator=(const win_handle&) = delete;
	~win_handle()
	{
		if (nullptr != handle)
			CloseHandle(handle);
	}
};

// Runs command_line (in directory, unless empty) and gives its exit code and
// what it wrote to standard output and error. A program that has not ended
// after deadline_ms is ended, and the run fails with "the program <command
// line> did not end".
int run_program(const std::wstring& command_line, const std::wstring& directory, DWORD deadline_ms,
		std::string& output, DWORD& exit_code, std::string& error);
}  // namespace setup_win32

#endif
