// Starts a Windows program and, when the line "terminate" comes on standard
// input, ends it with TerminateProcess: the program ends at once and none of
// its own code runs, as when a Windows host kills it. Without that line it
// waits for the program and ends with its exit code.
//
//     terminate_child.exe <program> [argument...]
//
// The program writes to this helper's standard output and error; its own
// standard input is the null device.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace
{
// One argument quoted for the command line: backslashes are literal except
// before a quote, which they then escape, and so does one more backslash.
std::string quoted(const std::string& arg)
{
	std::string out = "\"";
	size_t backslashes = 0;

	for (char c : arg)
	{
		if ('\\' == c)
		{
			backslashes++;
			continue;
		}

		out.append('"' == c ? 2 * backslashes + 1 : backslashes, '\\');
		backslashes = 0;
		out += c;
	}

	out.append(2 * backslashes, '\\');
	out += '"';

	return out;
}

// A copy of a standard handle that the child may inherit: handles given in
// STARTUPINFO must be inheritable.
HANDLE inheritable(DWORD which)
{
	HANDLE copy = nullptr;
	// A pseudo-handle standing for this process: valid only here, never closed.
	const HANDLE self = GetCurrentProcess();
	// GetStdHandle gives NULL when there is no such handle and
	// INVALID_HANDLE_VALUE on failure; that value is also this process's
	// pseudo-handle, which DuplicateHandle would copy for the child.
	const HANDLE standard = GetStdHandle(which);

	if (nullptr == standard || INVALID_HANDLE_VALUE == standard)
		return nullptr;

	// DuplicateHandle gives FALSE on failure and the copy is then not set.
	if (!DuplicateHandle(self, standard, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
		return nullptr;

	return copy;
}
}  // namespace

int main(int argc, char** argv)
{
	if (2 > argc)
	{
		std::fprintf(stderr, "usage: terminate_child <program> [argument...]\n");
		return 2;
	}

	std::string command_line;

	for (int i = 1; i < argc; i++)
		command_line += (1 < i ? " " : "") + quoted(argv[i]);

	SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
	STARTUPINFOA si{};
	PROCESS_INFORMATION pi{};

	si.cb = sizeof(si);
	si.dwFlags = STARTF_USESTDHANDLES;
	// CreateFileA fails with INVALID_HANDLE_VALUE, not NULL: the child then
	// gets no standard input (NULL) rather than a handle that is not one.
	si.hStdInput = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
			nullptr);

	if (INVALID_HANDLE_VALUE == si.hStdInput)
		si.hStdInput = nullptr;

	si.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
	si.hStdError = inheritable(STD_ERROR_HANDLE);

	// The command line must be writable: CreateProcess may change it in place.
	// It gives FALSE on failure, the last error telling why; on success both
	// handles it gives are ours to close.
	if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
	{
		std::fprintf(stderr, "terminate_child: cannot start %s: error %lu\n", argv[1], GetLastError());
		return 2;
	}

	// The thread handle is not needed; CloseHandle only fails on a handle that is not one.
	CloseHandle(pi.hThread);

	for (std::string line; std::getline(std::cin, line);)
	{
		if (!line.empty() && '\r' == line.back())
			line.pop_back();

		if ("terminate" != line)
			continue;

		// The exit code given is the one the process then reports; FALSE on
		// failure, the last error telling why.
		if (!TerminateProcess(pi.hProcess, 1))
		{
			std::fprintf(stderr, "terminate_child: TerminateProcess failed: error %lu\n", GetLastError());
			return 2;
		}

		break;
	}

	// TerminateProcess only starts the end: the process has ended once its
	// handle is signalled. WAIT_FAILED (the last error telling why) means it
	// has not been seen to end, and its exit code would read STILL_ACTIVE.
	if (WAIT_OBJECT_0 != WaitForSingleObject(pi.hProcess, INFINITE))
	{
		std::fprintf(stderr, "terminate_child: cannot wait for the program: error %lu\n", GetLastError());
		return 2;
	}

	DWORD code = 0;

	// GetExitCodeProcess gives FALSE when it cannot read the code and leaves
	// code as it was: 0 would be taken for the program's success.
	if (!GetExitCodeProcess(pi.hProcess, &code))
	{
		std::fprintf(stderr, "terminate_child: cannot read the exit code: error %lu\n", GetLastError());
		return 2;
	}

	CloseHandle(pi.hProcess);

	return static_cast<int>(code);
}
