// File status on the native build.
#include "file_status.h"

#include "orvcommon.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gets a file's type, size and times from the POSIX status calls. orv_file_status_get asks by path
// first; for a non-directory of 0 bytes, fstat on the opened file then overwrites the same struct,
// so fill copies whichever answer came last. On failure err is set and status keeps its old
// contents.
void fill(const struct stat& st, orv_file_status& status)
{
	if (S_ISREG(st.st_mode))
		status.type = orv_file_type::regular;
	else if (S_ISDIR(st.st_mode))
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
	struct stat st;

	if (0 != stat(path, &st))
	{
		err = errno;
		return FAIL;
	}

	if (!S_ISDIR(st.st_mode) && 0 == st.st_size)
	{
		// Only the open file's status is taken: the open must not wait for
		// a FIFO to get a writer.
		int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);

		if (-1 == fd)
		{
			err = errno;
			return FAIL;
		}

		int rc = fstat(fd, &st);
		int fstat_err = errno;

		close(fd);

		if (0 != rc)
		{
			err = fstat_err;
			return FAIL;
		}
	}

	fill(st, status);
	return SUCCEED;
}
