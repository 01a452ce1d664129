// Running a program from the installer's steps, and the few system helpers
// those steps share.
#include "setup_run.h"

#include <atomic>
#include <vector>

#include "orvcommon.h"

namespace setup_win32
{
namespace
{
struct output_reader
{
	HANDLE pipe;
	std::string* output;
	std::atomic<bool> stop{false};
};

DWORD WINAPI read_output(void* parameter)
{
	auto& reading = *static_cast<output_reader*>(parameter);
	char buffer[4096];
	DWORD got = 0;

	// The read end of an anonymous pipe fails with ERROR_BROKEN_PIPE once
	// every write end is closed (and with ERROR_OPERATION_ABORTED when the
	// read is cancelled): that is the end of the output.
	while (!reading.stop && ReadFile(reading.pipe, buffer, sizeof(buffer), &got, nullptr) && 0 != got)
		reading.output->append(buffer, got);

	return 0;
}

// Waits up to grace_ms for the reading thread to see the end of the output,
// then cancels its read. CancelSynchronousIo fails with ERROR_NOT_FOUND when
// the thread is not in a read at that moment, so it is asked again until the
// thread has ended.
void finish_reading(HANDLE thread, output_reader& reading, DWORD grace_ms)
{
	if (WAIT_OBJECT_0 == WaitForSingleObject(thread, grace_ms))
		return;

	reading.stop = true;

	// WAIT_FAILED comes only for a handle that is not a thread's; the thread
	// handle here is always one.
	while (WAIT_TIMEOUT == WaitForSingleObject(thread, 50))
		CancelSynchronousIo(thread);
}
}  // namespace

std::wstring wide(const std::string& text)
{
	if (text.empty())
		return std::wstring();

	// Given the length, the count (in wide characters) has no terminating
	// NUL; 0 on failure leaves the text empty.
	const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring result(static_cast<size_t>(length), L'\0');

	MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
	return result;
}

std::string utf8(const std::wstring& text)
{
	if (text.empty())
		return std::string();

	// Given the length, the size (in bytes) has no terminating NUL; 0 on
	// failure leaves the text empty.
	const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
			nullptr, nullptr);
	std::string result(static_cast<size_t>(length), '\0');

	WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
			nullptr);
	return result;
}

std::string system_error_text(DWORD code)
{
	// FormatMessageW gives the length in characters without the NUL, or 0 on
	// failure (text then stays NULL); the text it allocates is ours to free
	// with LocalFree, which ignores NULL.
	wchar_t* text = nullptr;
	const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
			FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
	std::string result = 0 != length ? utf8(std::wstring(text, length)) : std::string();

	LocalFree(text);

	while (!result.empty() && (' ' == result.back() || '\r' == result.back() || '\n' == result.back()))
		result.pop_back();

	return "[" + std::to_string(code) + "] " + result;
}

// The program's standard handles are the only ones it inherits: STARTF_USESTDHANDLES
// needs inheritable handles and bInheritHandles TRUE, and the handle list
// keeps every other inheritable handle of this process out of it.
int run_program(const std::wstring& command_line, const std::wstring& directory, DWORD deadline_ms,
		std::string& output, DWORD& exit_code, std::string& error)
{
	// CreatePipe gives FALSE on failure, with the last error set.
	SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
	HANDLE read_end = nullptr, write_end = nullptr;

	if (!CreatePipe(&read_end, &write_end, &inheritable, 0))
	{
		error = "cannot create a pipe: " + system_error_text(GetLastError());
		return FAIL;
	}

	win_handle reader(read_end), writer(write_end);
	// Without NUL the child gets no standard input (a null handle) instead.
	win_handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
			OPEN_EXISTING, 0, nullptr));

	// SetHandleInformation gives FALSE on failure; the handle list below keeps
	// the read end out of the child even then.
	SetHandleInformation(reader.handle, HANDLE_FLAG_INHERIT, 0);

	HANDLE inherited[2] = {writer.handle, input.handle};
	SIZE_T size = 0;

	// Asked with no list, InitializeProcThreadAttributeList fails
	// (ERROR_INSUFFICIENT_BUFFER) and gives the size in bytes the list needs.
	InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
	std::vector<unsigned char> attributes_buffer(size);
	auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_buffer.data());

	if (0 == size || !InitializeProcThreadAttributeList(attributes, 1, 0, &size))
	{
		error = "cannot prepare a process: " + system_error_text(GetLastError());
		return FAIL;
	}

	// A list that was initialised is deleted once, whatever happens next.
	if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
			(nullptr != input.handle ? 2 : 1) * sizeof(HANDLE), nullptr, nullptr))
	{
		error = "cannot prepare a process: " + system_error_text(GetLastError());
		DeleteProcThreadAttributeList(attributes);
		return FAIL;
	}

	STARTUPINFOEXW startup = {};
	PROCESS_INFORMATION process = {};

	startup.StartupInfo.cb = sizeof(startup);
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdInput = input.handle;
	startup.StartupInfo.hStdOutput = writer.handle;
	startup.StartupInfo.hStdError = writer.handle;
	startup.lpAttributeList = attributes;

	std::wstring mutable_line = command_line;
	// CreateProcessW gives FALSE on failure with the last error set; on
	// success both handles it gives are ours to close.
	const BOOL created = CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, TRUE,
			CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
			directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &process);
	const DWORD create_error = GetLastError();

	// DeleteProcThreadAttributeList gives nothing back and sets no error: the
	// create error was kept before it.
	DeleteProcThreadAttributeList(attributes);

	if (!created)
	{
		error = "cannot run " + utf8(command_line) + ": " + system_error_text(create_error);
		return FAIL;
	}

	win_handle process_handle(process.hProcess), thread_handle(process.hThread);

	// The child holds its own copy of the write end: ours goes, so that the
	// pipe ends when the child does.
	// CloseHandle fails only on a handle that is not one.
	CloseHandle(writer.handle);
	writer.handle = nullptr;

	// A read of an anonymous pipe returns only with data or once every write
	// end is closed, so a program that neither writes nor ends would hold a
	// read here for ever: the output is read in a thread of its own, and the
	// deadline is kept by waiting for the process. CreateThread gives NULL on
	// failure.
	output_reader reading{reader.handle, &output};
	win_handle reading_thread(CreateThread(nullptr, 0, read_output, &reading, 0, nullptr));

	if (nullptr == reading_thread.handle)
	{
		error = "cannot read the output of " + utf8(command_line) + ": " + system_error_text(GetLastError());
		// TerminateProcess gives FALSE on failure; nothing more can be done here.
		TerminateProcess(process_handle.handle, 1);
		return FAIL;
	}

	// WAIT_FAILED, with the last error set, is not a program that outlived
	// its deadline: it is told as a failed wait.
	const DWORD waited = WaitForSingleObject(process_handle.handle, deadline_ms);
	const DWORD wait_error = WAIT_FAILED == waited ? GetLastError() : ERROR_SUCCESS;
	const bool ended = WAIT_OBJECT_0 == waited;

	// Ending the program closes its write end, which ends the read; a program
	// it started may hold the pipe still, so the read is also cancelled.
	if (!ended)
		TerminateProcess(process_handle.handle, 1);

	finish_reading(reading_thread.handle, reading, ended ? deadline_ms : 0);

	if (WAIT_FAILED == waited)
	{
		error = "cannot wait for " + utf8(command_line) + ": " + system_error_text(wait_error);
		return FAIL;
	}

	if (!ended)
	{
		error = "the program " + utf8(command_line) + " did not end";
		return FAIL;
	}

	// GetExitCodeProcess gives FALSE when it cannot read the code, and then
	// leaves exit_code as it was: the caller's value would be taken for the
	// program's. The process has ended here, so STILL_ACTIVE (259) is the
	// program's own code.
	if (!GetExitCodeProcess(process_handle.handle, &exit_code))
	{
		error = "cannot read the exit code of " + utf8(command_line) + ": " + system_error_text(GetLastError());
		return FAIL;
	}

	return SUCCEED;
}

}  // namespace setup_win32
