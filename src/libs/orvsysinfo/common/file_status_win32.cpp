// File status on Windows: the C run time's 64-bit status of wide paths.
#include "file_status.h"

#include "orvcommon.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace
{
// Gets a file's type, size and times from the Windows C run time. orv_file_status_get widens the
// path, asks by name and, for a non-directory of 0 bytes, asks again through an open descriptor
// into the same struct, which fill then copies. On failure err is set and status keeps its old
// contents.
void fill(const struct _stat64& st, orv_file_status& status)
{
	if (_S_IFREG == (st.st_mode & _S_IFMT))
		status.type = orv_file_type::regular;
	else if (_S_IFDIR == (st.st_mode & _S_IFMT))
		status.type = orv_file_type::directory;
	else
		status.type = orv_file_type::other;

	status.size = static_cast<int64_t>(st.st_size);
	status.access_time = static_cast<int64_t>(st.st_atime);
	status.modify_time = static_cast<int64_t>(st.st_mtime);
	status.change_time = static_cast<int64_t>(st.st_ctime);
}
}  // namespace

int orv_file_status_get(const char* path, orv_file_status& status, int& err)
{
	const std::wstring wide = orv_utf8_to_wide(path);
	struct _stat64 st;

	// An empty wide path names no file. Reporting it as ENOENT makes vfs.file.exists answer 0 for
	// it instead of failing.
	if (wide.empty())
	{
		err = ENOENT;
		return FAIL;
	}

	if (0 != _wstat64(wide.c_str(), &st))
	{
		err = errno;
		return FAIL;
	}

	if (_S_IFDIR != (st.st_mode & _S_IFMT) && 0 == st.st_size)
	{
		int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);

		if (-1 == fd)
		{
			err = errno;
			return FAIL;
		}

		int rc = _fstat64(fd, &st);
		// Saved before _close, which may change errno.
		int fstat_err = errno;

		_close(fd);

		if (0 != rc)
		{
			err = fstat_err;
			return FAIL;
		}
	}

	fill(st, status);
	return SUCCEED;
}
