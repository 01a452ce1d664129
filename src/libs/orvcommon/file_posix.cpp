// File descriptors on the native build.
#include "orvcommon.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Closes fd keeping the errno of the failure that made the caller give up.
int close_failed(int fd)
{
	const int err = errno;

	close(fd);
	errno = err;
	return -1;
}
}  // namespace

int orv_fd_open_read(const char* path)
{
	// O_CLOEXEC keeps the descriptor from passing to a program started through exec.
	return open(path, O_RDONLY | O_CLOEXEC);
}

int orv_fd_open_read_contents(const char* path)
{
	// Without O_NONBLOCK, opening a FIFO waits until some process opens it
	// for writing, which may be never.
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

	if (-1 == fd)
		return -1;

	// Only files whose data stays put can be positioned; the others give
	// ESPIPE here, and their reads would wait for whoever feeds them.
	if (-1 == lseek(fd, 0, SEEK_CUR))
		return close_failed(fd);

	// Reads of what is left wait as usual (a file on a slow disk is read, not
	// refused).
	const int flags = fcntl(fd, F_GETFL);

	if (-1 == flags || -1 == fcntl(fd, F_SETFL, flags & ~O_NONBLOCK))
		return close_failed(fd);

	return fd;
}

int orv_fd_close(int fd)
{
	return close(fd);
}

int64_t orv_fd_read(int fd, void* buf, size_t size)
{
	// May return fewer bytes than requested; 0 means end of file.
	return read(fd, buf, size);
}

int64_t orv_fd_seek(int fd, int64_t offset, int whence)
{
	return lseek(fd, static_cast<off_t>(offset), whence);
}
