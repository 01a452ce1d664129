// The file-system calls of log file monitoring on the native build: files
// are told apart by device and inode number.
#include "logfiles_os.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logfiles.h"
#include "orvcommon.h"
#include "orvlog.h"

const char logfile_path_separator = '/';

namespace
{
// Shared by the path and the descriptor variants, so both report a file alike. A FIFO, socket or
// device sets neither flag.
void set_status(const struct stat& st, logfile_status& status)
{
	status.regular = S_ISREG(st.st_mode);
	status.directory = S_ISDIR(st.st_mode);
	status.size = static_cast<uint64_t>(st.st_size);
	status.mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
	status.mtime_ns = static_cast<int>(st.st_mtim.tv_nsec);
}
}  // namespace

int logfile_stat(const char* path, logfile_status& status, std::string& error)
{
	struct stat st;

	if (0 != stat(path, &st))
	{
		error = orv_errno_text(errno);
		return FAIL;
	}

	set_status(st, status);

	return SUCCEED;
}

// Any failure of stat(), a missing path or a denied one, counts as "not a directory".
bool logfile_is_directory(const char* path)
{
	struct stat st;

	return 0 == stat(path, &st) && S_ISDIR(st.st_mode);
}

int logfile_list_directory(const char* path, std::vector<std::string>& names, logfile_dir_step& failed_step,
		std::string& error)
{
	DIR* dir = opendir(path);

	if (nullptr == dir)
	{
		failed_step = logfile_dir_step::open;
		error = orv_errno_text(errno);
		return FAIL;
	}

	// Names are appended to what the caller passed in, in the order the system gives them,
	// unsorted. Each is copied, as the next readdir() may overwrite the entry.
	while (const struct dirent* entry = readdir(dir))
		names.emplace_back(entry->d_name);

	if (0 != closedir(dir))
	{
		failed_step = logfile_dir_step::close;
		error = orv_errno_text(errno);
		return FAIL;
	}

	return SUCCEED;
}

int logfile_volume_id_mode(const char*, int& mode, std::string&)
{
	// Device and inode numbers identify a file on every native file system.
	mode = LOGFILE_ID_INDEX;
	return SUCCEED;
}

// close() resets handle_ to -1, so a reader closed explicitly is not closed a second time here.
logfile_reader::~logfile_reader()
{
	if (-1 != handle_)
		::close(static_cast<int>(handle_));
}

int logfile_reader::open(const char* path, std::string& error)
{
	// Neither the open nor the reads may wait for a writer: a FIFO put in
	// place of a listed log file is refused ("Illegal seek").
	const int fd = orv_fd_open_read_contents(path);

	if (-1 == fd)
	{
		error = orv_errno_text(errno);
		return FAIL;
	}

	// The handle is stored only on success and replaces the previous value, so the reader must not
	// be open already.
	handle_ = fd;
	return SUCCEED;
}

int logfile_reader::close(std::string& error)
{
	const int fd = static_cast<int>(handle_);

	// Forgotten before the result is known: even after a failed close the destructor must not
	// close this number again, since it may by then belong to another file.
	handle_ = -1;

	if (0 != ::close(fd))
	{
		error = orv_errno_text(errno);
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
	ssize_t got;

	// A read interrupted by a signal is repeated. A short count is passed on as it is, so callers
	// must cope with fewer bytes than they asked for.
	do
		got = ::read(static_cast<int>(handle_), buf, size);
	while (-1 == got && EINTR == errno);

	if (-1 == got)
		error = orv_errno_text(errno);

	return got;
}

int64_t logfile_reader::seek(uint64_t position, std::string& error)
{
	// The position counts from the start of the file. Going past the end is no error; a later read
	// there returns 0.
	const off_t pos = lseek(static_cast<int>(handle_), static_cast<off_t>(position), SEEK_SET);

	if (-1 == pos)
		error = orv_errno_text(errno);

	return pos;
}

int logfile_reader::status(logfile_status& status, std::string& error)
{
	struct stat st;

	// Asks the descriptor, not the path, so the answer still concerns the opened file after a
	// rename.
	if (0 != fstat(static_cast<int>(handle_), &st))
	{
		error = orv_errno_text(errno);
		return FAIL;
	}

	set_status(st, status);

	return SUCCEED;
}

int logfile_reader::identity(const char* path, int file_id_mode, uint64_t& dev, uint64_t& ino_lo,
		uint64_t& ino_hi, std::string& error)
{
	// All three known modes yield the same numbers here; the mode is only checked. The path serves
	// the messages alone.
	if (LOGFILE_ID_NONE != file_id_mode && LOGFILE_ID_INDEX != file_id_mode && LOGFILE_ID_128 != file_id_mode)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		error = orv_format("Cannot obtain information for file \"%s\": unknown file identification mode.", path);
		return FAIL;
	}

	struct stat st;

	if (0 != fstat(static_cast<int>(handle_), &st))
	{
		error = orv_format("Cannot obtain information for file \"%s\": %s", path, orv_errno_text(errno));
		return FAIL;
	}

	dev = static_cast<uint64_t>(st.st_dev);
	ino_lo = static_cast<uint64_t>(st.st_ino);
	// An inode number fits the low half. The high half is set to 0 so that comparing it never
	// separates two files.
	ino_hi = 0;

	return SUCCEED;
}
