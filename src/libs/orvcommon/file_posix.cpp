// File descriptors on the native build.
#include "orvcommon.h"

#include <fcntl.h>
#include <unistd.h>

int orv_fd_open_read(const char* path)
{
	// O_CLOEXEC keeps the descriptor from passing to a program started through exec.
	return open(path, O_RDONLY | O_CLOEXEC);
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
