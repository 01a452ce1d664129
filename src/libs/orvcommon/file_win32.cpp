// Files on Windows: descriptors of the C runtime opened in binary mode over
// handles that share everything, and the status of a file read through an
// open handle.
#include "orvcommon.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <memory>

namespace
{
struct handle_closer
{
	void operator()(HANDLE handle) const { CloseHandle(handle); }
};

using unique_handle = std::unique_ptr<void, handle_closer>;

// Readers never stand in the way of the application that owns a file:
// without delete sharing, that application could neither rename nor delete
// the file while it is open here (its MoveFileEx or DeleteFile fails with a
// sharing violation), and a rotating log would stop rotating. With it, a
// deletion takes effect when the last handle closes.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

uint64_t ticks_of(const FILETIME& time)
{
	return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t size_of(DWORD high, DWORD low)
{
	return (static_cast<uint64_t>(high) << 32) | low;
}

// From the attributes the file system keeps for a path. Used only for a file
// that no handle can be opened on; it does not follow a link, and its size is
// that of the directory entry.
DWORD info_from_attributes(const std::wstring& path, orv_win_file_info& info)
{
	WIN32_FILE_ATTRIBUTE_DATA data;

	// GetFileAttributesExW gives 0 on failure, with the last error set.
	if (0 == GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
		return GetLastError();

	info.directory = 0 != (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
	info.device = 0 != (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
	info.size = size_of(data.nFileSizeHigh, data.nFileSizeLow);
	info.create_ticks = ticks_of(data.ftCreationTime);
	info.access_ticks = ticks_of(data.ftLastAccessTime);
	info.write_ticks = ticks_of(data.ftLastWriteTime);

	return ERROR_SUCCESS;
}

struct errno_row
{
	DWORD first, last;
	int err;
};

// The C run time's own translation of file-call errors, and one addition:
// an invalid name (wildcards, a colon inside the path) is a file that
// cannot exist, which the C run time's status reports as missing too.
constexpr errno_row errno_rows[] = {
		{ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION, EINVAL},
		{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ENOENT},
		{ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES, EMFILE},
		{ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, EACCES},
		{ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE, EBADF},
		{ERROR_ARENA_TRASHED, ERROR_INVALID_BLOCK, ENOMEM},
		{ERROR_BAD_ENVIRONMENT, ERROR_BAD_ENVIRONMENT, E2BIG},
		{ERROR_BAD_FORMAT, ERROR_BAD_FORMAT, ENOEXEC},
		{ERROR_INVALID_ACCESS, ERROR_INVALID_DATA, EINVAL},
		{ERROR_INVALID_DRIVE, ERROR_INVALID_DRIVE, ENOENT},
		{ERROR_CURRENT_DIRECTORY, ERROR_CURRENT_DIRECTORY, EACCES},
		{ERROR_NOT_SAME_DEVICE, ERROR_NOT_SAME_DEVICE, EXDEV},
		{ERROR_NO_MORE_FILES, ERROR_NO_MORE_FILES, ENOENT},
		// From a write-protected disk to a sharing or lock violation.
		{ERROR_WRITE_PROTECT, ERROR_SHARING_BUFFER_EXCEEDED, EACCES},
		{ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, ENOENT},
		{ERROR_NETWORK_ACCESS_DENIED, ERROR_NETWORK_ACCESS_DENIED, EACCES},
		{ERROR_BAD_NET_NAME, ERROR_BAD_NET_NAME, ENOENT},
		{ERROR_FILE_EXISTS, ERROR_FILE_EXISTS, EEXIST},
		{ERROR_CANNOT_MAKE, ERROR_FAIL_I24, EACCES},
		{ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, EINVAL},
		{ERROR_NO_PROC_SLOTS, ERROR_NO_PROC_SLOTS, EAGAIN},
		{ERROR_DRIVE_LOCKED, ERROR_DRIVE_LOCKED, EACCES},
		{ERROR_BROKEN_PIPE, ERROR_BROKEN_PIPE, EPIPE},
		{ERROR_DISK_FULL, ERROR_DISK_FULL, ENOSPC},
		{ERROR_INVALID_TARGET_HANDLE, ERROR_INVALID_TARGET_HANDLE, EBADF},
		{ERROR_INVALID_NAME, ERROR_INVALID_NAME, ENOENT},
		{ERROR_WAIT_NO_CHILDREN, ERROR_CHILD_NOT_COMPLETE, ECHILD},
		{ERROR_DIRECT_ACCESS_HANDLE, ERROR_DIRECT_ACCESS_HANDLE, EBADF},
		{ERROR_NEGATIVE_SEEK, ERROR_NEGATIVE_SEEK, EINVAL},
		{ERROR_SEEK_ON_DEVICE, ERROR_SEEK_ON_DEVICE, EACCES},
		{ERROR_DIR_NOT_EMPTY, ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
		{ERROR_NOT_LOCKED, ERROR_NOT_LOCKED, EACCES},
		{ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME, ENOENT},
		{ERROR_MAX_THRDS_REACHED, ERROR_MAX_THRDS_REACHED, EAGAIN},
		{ERROR_LOCK_FAILED, ERROR_LOCK_FAILED, EACCES},
		{ERROR_ALREADY_EXISTS, ERROR_ALREADY_EXISTS, EEXIST},
		{ERROR_INVALID_STARTING_CODESEG, ERROR_INFLOOP_IN_RELOC_CHAIN, ENOEXEC},
		{ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE, ENOENT},
		{ERROR_NESTING_NOT_ALLOWED, ERROR_NESTING_NOT_ALLOWED, EAGAIN},
		{ERROR_NOT_ENOUGH_QUOTA, ERROR_NOT_ENOUGH_QUOTA, ENOMEM},
};
}  // namespace

int orv_win_errno(unsigned long code)
{
	for (const errno_row& row : errno_rows)
	{
		if (row.first <= code && code <= row.last)
			return row.err;
	}

	return EINVAL;
}

unsigned long orv_win_file_info_get(const std::wstring& path, orv_win_file_info& info)
{
	info = orv_win_file_info{};

	if (path.empty())
		return ERROR_PATH_NOT_FOUND;

	// Only attributes are asked for: that access is granted even where
	// reading the data would be refused, and it never conflicts with the
	// share modes of the handles other processes hold. Backup semantics is
	// what lets the call open a directory; without a reparse-point flag the
	// path's links are followed, as a status of the C library does.
	unique_handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
			FILE_FLAG_BACKUP_SEMANTICS, nullptr));

	if (INVALID_HANDLE_VALUE == handle.get())
	{
		handle.release();

		const DWORD code = GetLastError();

		// A file that the system itself holds without any sharing (a paging
		// file) refuses even an attribute handle.
		if (ERROR_SHARING_VIOLATION == code)
			return info_from_attributes(path, info);

		return code;
	}

	// A device (console, pipe, NUL) has no file information to ask for.
	// GetFileType answers FILE_TYPE_UNKNOWN both for a type it does not know
	// and when it fails; only the last error, which it sets to NO_ERROR for
	// the former, tells them apart.
	SetLastError(NO_ERROR);

	if (const DWORD type = GetFileType(handle.get()); FILE_TYPE_DISK != type)
	{
		if (FILE_TYPE_UNKNOWN == type && NO_ERROR != GetLastError())
			return GetLastError();

		info.device = true;
		return ERROR_SUCCESS;
	}

	// The information of the open file: its current size and times, which
	// the directory entry shows only after the writer has closed it.
	BY_HANDLE_FILE_INFORMATION data;

	// GetFileInformationByHandle gives 0 on failure, with the last error set.
	if (0 == GetFileInformationByHandle(handle.get(), &data))
		return GetLastError();

	info.directory = 0 != (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
	info.size = info.directory ? 0 : size_of(data.nFileSizeHigh, data.nFileSizeLow);
	info.create_ticks = ticks_of(data.ftCreationTime);
	info.access_ticks = ticks_of(data.ftLastAccessTime);
	info.write_ticks = ticks_of(data.ftLastWriteTime);

	return ERROR_SUCCESS;
}

int orv_fd_open_read(const char* path)
{
	const std::wstring wide = orv_utf8_to_wide(path);

	if (wide.empty())
	{
		errno = ENOENT;
		return -1;
	}

	// No security attributes: the handle is not inherited by the commands
	// the agent starts. CreateFileW fails with INVALID_HANDLE_VALUE, not NULL.
	HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
			nullptr);

	if (INVALID_HANDLE_VALUE == handle)
	{
		errno = orv_win_errno(GetLastError());
		return -1;
	}

	// On success the descriptor owns the handle and _close() closes both;
	// on failure the handle is still ours to close.
	const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);

	if (-1 == fd)
	{
		const int err = errno;

		CloseHandle(handle);
		errno = err;
	}

	return fd;
}

int orv_fd_open_read_contents(const char* path)
{
	return orv_fd_open_read(path);
}

int orv_fd_close(int fd)
{
	return _close(fd);
}

int64_t orv_fd_read(int fd, void* buf, size_t size)
{
	// One read transfers at most INT_MAX bytes.
	unsigned count = INT_MAX < size ? INT_MAX : static_cast<unsigned>(size);

	return _read(fd, buf, count);
}

int64_t orv_fd_seek(int fd, int64_t offset, int whence)
{
	return _lseeki64(fd, offset, whence);
}
