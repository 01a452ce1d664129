// Windows side of the log: files (UTF-16 paths), standard streams and the
// event log.
#include "orvlog.h"

#include "log_platform.h"
#include "orvcommon.h"
#include "orvsys.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

namespace
{
// Serves the portable log on Windows, converting each UTF-8 path to UTF-16 for the wide runtime
// and Win32 calls. For redirection, a Win32 handle opened with delete sharing is wrapped in a
// runtime descriptor and duplicated over stdout and stderr, which lets a later rotation rename the
// file while both still hold it. The event log functions share one registration handle: opening
// sets it, writing uses it and closing clears it.
constexpr const char* null_device = "NUL";
constexpr int stdin_fd = 0, stdout_fd = 1, stderr_fd = 2;

// Null before opening, after closing and when registration failed.
HANDLE event_source = nullptr;

void redirect_stream(int fd, int target, const char* stream, const char* path)
{
	if (-1 == _dup2(fd, target))
		orv_print_stderr("cannot redirect %s to \"%s\": %s", stream, path, orv_errno_text(errno));
}

// Always -1, with the message in error.
int fail_open(const char* path, const char* reason, std::string& error)
{
	error = orv_format("cannot open \"%s\": %s", path, reason);
	return -1;
}

// The standard output and error descriptors hold the log file open for as
// long as the process runs: without delete sharing, no rotation could rename
// the file (nor could an outside tool move it), and every rotation would end
// in truncation instead.
int open_shared_append(const char* path, std::string& error)
{
	// Append access without general write access makes each write land at the end of the file, and
	// OPEN_ALWAYS keeps existing content while creating a missing file.
	HANDLE handle = CreateFileW(orv_utf8_to_wide(path).c_str(), FILE_APPEND_DATA,
			FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
			nullptr);

	if (INVALID_HANDLE_VALUE == handle)
		return fail_open(path, orv_system_error_text(GetLastError()), error);

	// Once this succeeds the descriptor owns the handle, so _close releases both; only the failure
	// path below may call CloseHandle.
	int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND);

	if (-1 == fd)
	{
		CloseHandle(handle);
		return fail_open(path, orv_errno_text(errno), error);
	}

	return fd;
}

int open_null_read(std::string& error)
{
	int fd = _wopen(orv_utf8_to_wide(null_device).c_str(), _O_RDONLY);

	if (-1 == fd)
		return fail_open(null_device, orv_errno_text(errno), error);

	return fd;
}
}  // namespace

FILE* orv_log_platform::open_file(const std::string& path, const char* mode)
{
	return _wfopen(orv_utf8_to_wide(path).c_str(), orv_utf8_to_wide(mode).c_str());
}

int orv_log_platform::file_size(const std::string& path, uint64_t& size)
{
	orv_win_file_info info;

	// The agent itself holds its log open while it writes, so the size is
	// read from the open file: the directory entry's size would lag behind
	// the lines written since the file was opened, and rotation with it.
	if (0 != orv_win_file_info_get(orv_utf8_to_wide(path), info))
		return FAIL;

	size = info.size;

	return SUCCEED;
}

int orv_log_platform::remove_file(const std::string& path)
{
	return 0 == _wremove(orv_utf8_to_wide(path).c_str()) ? 0 : errno;
}

int orv_log_platform::rename_file(const std::string& from, const std::string& to)
{
	// Unlike the POSIX call, this one fails when the new name exists, so rotation has to remove
	// the old backup first.
	return 0 == _wrename(orv_utf8_to_wide(from).c_str(), orv_utf8_to_wide(to).c_str()) ? 0 : errno;
}

int orv_log_platform::redirect_std_streams(const std::string& path, std::string& error)
{
	const char* out = path.empty() ? null_device : path.c_str();
	int fd = open_shared_append(out, error);

	if (-1 == fd)
		return FAIL;

	// Flushing first sends pending text to the old destination instead of the new file.
	std::fflush(stdout);
	redirect_stream(fd, stdout_fd, "stdout", out);
	std::fflush(stderr);
	redirect_stream(fd, stderr_fd, "stderr", out);
	// The duplicates keep the file open; without this close, each rotation would leak a
	// descriptor.
	_close(fd);

	if (fd = open_null_read(error); -1 == fd)
		return FAIL;

	redirect_stream(fd, stdin_fd, "stdin", null_device);
	_close(fd);

	return SUCCEED;
}

int orv_log_platform::redirect_stderr_to_stdout(std::string& error)
{
	if (-1 == _dup2(stdout_fd, stderr_fd))
	{
		error = orv_errno_text(errno);
		return FAIL;
	}

	return SUCCEED;
}

void orv_log_platform::system_log_open(const std::string& source)
{
	// A failed registration is not reported: reports then simply fail.
	event_source = RegisterEventSourceW(nullptr, orv_utf8_to_wide(source).c_str());
}

void orv_log_platform::system_log_close()
{
	if (nullptr != event_source)
		DeregisterEventSource(event_source);

	event_source = nullptr;
}

void orv_log_platform::system_log_write(int level, const std::string& message)
{
	WORD type;

	// The event log has no debug or trace type, so those levels are reported as information.
	switch (level)
	{
		case LOG_LEVEL_CRIT:
		case LOG_LEVEL_ERR:
			type = EVENTLOG_ERROR_TYPE;
			break;
		case LOG_LEVEL_WARNING:
			type = EVENTLOG_WARNING_TYPE;
			break;
		default:
			type = EVENTLOG_INFORMATION_TYPE;
	}

	std::wstring thread = orv_utf8_to_wide(orv_format("[%li]: ", orv_thread_number()));
	std::wstring text = orv_utf8_to_wide(message);
	// The array only borrows the text of the two strings above, which must therefore live until
	// ReportEventW returns; its length must match the count of 2 passed there.
	const wchar_t* strings[] = {thread.c_str(), text.c_str()};

	ReportEventW(event_source, type, 0, 1, nullptr, 2, 0, strings, nullptr);
}
