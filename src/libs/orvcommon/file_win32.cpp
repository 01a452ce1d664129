// File descriptors of the C runtime on Windows, opened in binary mode.
#include "orvcommon.h"

#include <climits>
#include <fcntl.h>
#include <io.h>

int orv_fd_open_read(const char* path)
{
	std::wstring wide = orv_utf8_to_wide(path);

	if (wide.empty())
		return -1;

	return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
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
