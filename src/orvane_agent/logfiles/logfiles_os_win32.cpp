// The file-system calls of log file monitoring on Windows. Files are opened
// with every share mode, deletion included, so that the application writing
// the log can keep writing, renaming and truncating it while the agent reads.
// Sizes and times come from the file itself, not from its directory entry,
// which lags behind for a file that another process holds open.

// FILE_ID_INFO needs the Windows 8 declarations; the function itself is
// looked up at run time.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#include <windows.h>

#include "logfiles_os.h"

#include <climits>
#include <memory>

#include "logfiles.h"
#include "orv_win32_functions.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"

const char logfile_path_separator = '\\';

namespace
{
std::string last_error_text()
{
	return orv_system_error_text(GetLastError());
}

HANDLE as_handle(intptr_t value)
{
	return reinterpret_cast<HANDLE>(value);
}

void set_time(uint64_t ticks, logfile_status& status)
{
	const orv_timespec time = orv_filetime_to_unix(ticks);

	status.mtime = time.sec;
	status.mtime_ns = time.ns;
}

struct handle_closer
{
	void operator()(HANDLE h) const { CloseHandle(h); }
};

// The size, last write time and kind of an open disk file. The basic and
// standard information of GetFileInformationByHandleEx() (the write time and
// attributes; the end of file and the directory flag) are what
// GetFileInformationByHandle() gives too, without the volume's serial number,
// which a status does not need and which costs the system a query of the
// volume. Without the function, GetFileInformationByHandle() gives them.
bool disk_file_status(HANDLE h, logfile_status& status)
{
	uint64_t write_ticks;

	if (const auto by_handle_ex = orv_win32().GetFileInformationByHandleEx; nullptr != by_handle_ex)
	{
		FILE_BASIC_INFO basic;
		FILE_STANDARD_INFO standard;

		// Buffer sizes are in bytes; 0 with the last error on failure (both classes exist since Vista).
		if (0 == by_handle_ex(h, FileBasicInfo, &basic, sizeof(basic)) ||
				0 == by_handle_ex(h, FileStandardInfo, &standard, sizeof(standard)))
		{
			return false;
		}

		status.directory = FALSE != standard.Directory;
		status.size = status.directory ? 0 : static_cast<uint64_t>(standard.EndOfFile.QuadPart);
		write_ticks = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
	}
	else
	{
		BY_HANDLE_FILE_INFORMATION info;

		if (0 == GetFileInformationByHandle(h, &info))
			return false;

		status.directory = 0 != (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
		status.size = status.directory ? 0 : (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
		write_ticks = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
				info.ftLastWriteTime.dwLowDateTime;
	}

	status.regular = !status.directory;
	set_time(write_ticks, status);

	return true;
}
}  // namespace

int logfile_stat(const char* path, logfile_status& status, std::string& error)
{
	const std::wstring wide = orv_utf8_to_wide(path);
	orv_win_file_info info;

	if (wide.empty())
	{
		error = orv_system_error_text(ERROR_INVALID_NAME);
		return FAIL;
	}

	// A handle for attributes only, as the program's file status opens it:
	// granted even where reading is refused, never in conflict with the share
	// modes of other handles, and able to open a directory (backup
	// semantics). A disk file's status then comes from the handle; every
	// other case (no handle, a device) is the file status's own.
	std::unique_ptr<void, handle_closer> h(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
			FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
			FILE_FLAG_BACKUP_SEMANTICS, nullptr));

	if (INVALID_HANDLE_VALUE == h.get())
		h.release();
	// FILE_TYPE_UNKNOWN (a failure or an unknown type) falls to the file status below, as any non-disk type.
	else if (FILE_TYPE_DISK == GetFileType(h.get()) && disk_file_status(h.get(), status))
		return SUCCEED;

	h.reset();

	if (const unsigned long code = orv_win_file_info_get(wide, info); 0 != code)
	{
		error = orv_system_error_text(code);
		return FAIL;
	}

	status.directory = info.directory;
	status.regular = !info.directory && !info.device;
	status.size = info.size;
	set_time(info.write_ticks, status);

	return SUCCEED;
}

bool logfile_is_directory(const char* path)
{
	const std::wstring wide = orv_utf8_to_wide(path);

	if (wide.empty())
		return false;

	const DWORD attributes = GetFileAttributesW(wide.c_str());

	return INVALID_FILE_ATTRIBUTES != attributes && 0 != (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int logfile_list_directory(const char* path, std::vector<std::string>& names, logfile_dir_step& failed_step,
		std::string& error)
{
	const std::wstring pattern = orv_utf8_to_wide(orv_format("%s*", path));
	WIN32_FIND_DATAW data;
	// FindFirstFileW fails with INVALID_HANDLE_VALUE, and with
	// ERROR_FILE_NOT_FOUND when nothing matches.
	HANDLE find = pattern.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(pattern.c_str(), &data);

	if (INVALID_HANDLE_VALUE == find)
	{
		const DWORD code = pattern.empty() ? ERROR_INVALID_NAME : GetLastError();

		// A drive root without entries has nothing to list.
		if (ERROR_FILE_NOT_FOUND == code)
			return SUCCEED;

		failed_step = logfile_dir_step::open;
		error = orv_system_error_text(code);
		return FAIL;
	}

	do
		names.push_back(orv_wide_to_utf8(data.cFileName));
	while (0 != FindNextFileW(find, &data));

	// FindNextFileW ends a listing with ERROR_NO_MORE_FILES; any other error
	// cut it short, and a part of the folder must not pass for all of it (a
	// log file missing from it would look rotated away).
	if (const DWORD code = GetLastError(); ERROR_NO_MORE_FILES != code)
	{
		FindClose(find);
		failed_step = logfile_dir_step::open;
		error = orv_system_error_text(code);
		return FAIL;
	}

	if (0 == FindClose(find))
	{
		failed_step = logfile_dir_step::close;
		error = last_error_text();
		return FAIL;
	}

	return SUCCEED;
}

int logfile_volume_id_mode(const char* path, int& mode, std::string& error)
{
	const std::wstring wide = orv_utf8_to_wide(path);
	wchar_t mount_point[MAX_PATH + 1], fs_name[MAX_PATH + 1];

	if (wide.empty() || 0 == GetVolumePathNameW(wide.c_str(), mount_point, MAX_PATH + 1))
	{
		const DWORD code = wide.empty() ? ERROR_INVALID_NAME : GetLastError();

		error = orv_format("Cannot obtain volume mount point for file \"%s\": %s", path,
				orv_system_error_text(code));
		return FAIL;
	}

	if (0 == GetVolumeInformationW(mount_point, nullptr, 0, nullptr, nullptr, nullptr, fs_name, MAX_PATH + 1))
	{
		error = orv_format("Cannot obtain volume information for directory \"%s\": %s",
				orv_wide_to_utf8(mount_point).c_str(), last_error_text().c_str());
		return FAIL;
	}

	const std::string name = orv_wide_to_utf8(fs_name);

	if ("NTFS" == name)
		mode = LOGFILE_ID_INDEX;
	else if ("ReFS" == name)
		mode = LOGFILE_ID_128;
	else
		mode = LOGFILE_ID_NONE;

	orv_log(LOG_LEVEL_DEBUG, "log files reside on '%s' file system", name.c_str());

	return SUCCEED;
}

logfile_reader::~logfile_reader()
{
	if (-1 != handle_)
		CloseHandle(as_handle(handle_));
}

int logfile_reader::open(const char* path, std::string& error)
{
	const std::wstring wide = orv_utf8_to_wide(path);

	if (wide.empty())
	{
		error = orv_system_error_text(ERROR_INVALID_NAME);
		return FAIL;
	}

	// CreateFileW fails with INVALID_HANDLE_VALUE, not NULL.
	HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

	if (INVALID_HANDLE_VALUE == h)
	{
		error = last_error_text();
		return FAIL;
	}

	handle_ = reinterpret_cast<intptr_t>(h);
	return SUCCEED;
}

int logfile_reader::close(std::string& error)
{
	HANDLE h = as_handle(handle_);

	handle_ = -1;

	if (0 == CloseHandle(h))
	{
		error = last_error_text();
		return FAIL;
	}

	return SUCCEED;
}

bool logfile_reader::is_open() const
{
	return -1 != handle_;
}

int64_t logfile_reader::read(void* buf, size_t size, std::string& error)
{
	DWORD got = 0;
	const DWORD want = INT_MAX < size ? INT_MAX : static_cast<DWORD>(size);

	if (0 == ReadFile(as_handle(handle_), buf, want, &got, nullptr))
	{
		error = last_error_text();
		return -1;
	}

	return got;
}

int64_t logfile_reader::seek(uint64_t position, std::string& error)
{
	LARGE_INTEGER to, now;

	to.QuadPart = static_cast<LONGLONG>(position);

	if (0 == SetFilePointerEx(as_handle(handle_), to, &now, FILE_BEGIN))
	{
		error = last_error_text();
		return -1;
	}

	return now.QuadPart;
}

// The status of the open file, read as logfile_stat() reads it through a
// handle of its own.
int logfile_reader::status(logfile_status& status, std::string& error)
{
	if (!disk_file_status(as_handle(handle_), status))
	{
		error = last_error_text();
		return FAIL;
	}

	return SUCCEED;
}

int logfile_reader::identity(const char* path, int file_id_mode, uint64_t& dev, uint64_t& ino_lo,
		uint64_t& ino_hi, std::string& error)
{
	switch (file_id_mode)
	{
		case LOGFILE_ID_NONE:
		case LOGFILE_ID_INDEX:
		{
			BY_HANDLE_FILE_INFORMATION info;

			if (0 == GetFileInformationByHandle(as_handle(handle_), &info))
			{
				error = orv_format("Cannot obtain information for file \"%s\": %s", path,
						last_error_text().c_str());
				return FAIL;
			}

			dev = info.dwVolumeSerialNumber;
			ino_lo = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
			ino_hi = 0;
			return SUCCEED;
		}
		case LOGFILE_ID_128:
		{
			const auto by_handle_ex = orv_win32().GetFileInformationByHandleEx;

			dev = ino_lo = ino_hi = 0;

			// Without the function, files on such a volume have no identity
			// and are told apart by size, time and digest alone.
			if (nullptr == by_handle_ex)
				return SUCCEED;

			FILE_ID_INFO info;

			if (0 == by_handle_ex(as_handle(handle_), FileIdInfo, &info, sizeof(info)))
			{
				error = orv_format("Cannot obtain extended information for file \"%s\": %s", path,
						last_error_text().c_str());
				return FAIL;
			}

			uint64_t low = 0, high = 0;

			for (int i = 7; i >= 0; i--)
			{
				low = (low << 8) | info.FileId.Identifier[i];
				high = (high << 8) | info.FileId.Identifier[i + 8];
			}

			dev = info.VolumeSerialNumber;
			ino_lo = low;
			ino_hi = high;
			return SUCCEED;
		}
		default:
			ORV_THIS_SHOULD_NEVER_HAPPEN;
			error = orv_format("Cannot obtain information for file \"%s\": unknown file identification mode.",
					path);
			return FAIL;
	}
}
