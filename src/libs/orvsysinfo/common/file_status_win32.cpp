// File status on Windows, read through a handle on the file itself. The C
// run time's status is not used: it reads the directory entry, whose size
// lags behind for a file that its writer holds open, and it turns file times
// into local time and back, which moves them by an hour across a change of
// daylight saving time.
#include "file_status.h"

#include "orvcommon.h"

#include <cerrno>

int orv_file_status_get(const char* path, orv_file_status& status, int& err)
{
	const std::wstring wide = orv_utf8_to_wide(path);
	orv_win_file_info info;

	if (wide.empty())
	{
		err = ENOENT;
		return FAIL;
	}

	if (const unsigned long code = orv_win_file_info_get(wide, info); 0 != code)
	{
		err = orv_win_errno(code);
		return FAIL;
	}

	// The size already comes from the open file; a file that reads 0 bytes
	// must still open for reading, as the items that read it will.
	if (!info.directory && 0 == info.size)
	{
		const int fd = orv_fd_open_read(path);

		if (-1 == fd)
		{
			err = errno;
			return FAIL;
		}

		orv_fd_close(fd);
	}

	if (info.device)
		status.type = orv_file_type::other;
	else if (info.directory)
		status.type = orv_file_type::directory;
	else
		status.type = orv_file_type::regular;

	status.size = static_cast<int64_t>(info.size);
	status.access_time = orv_filetime_to_unix(info.access_ticks).sec;
	status.modify_time = orv_filetime_to_unix(info.write_ticks).sec;
	status.change_time = orv_filetime_to_unix(info.create_ticks).sec;

	return SUCCEED;
}
