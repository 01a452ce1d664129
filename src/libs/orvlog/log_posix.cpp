// Native side of the log: files, standard streams and syslog.
#include "orvlog.h"

#include "log_platform.h"
#include "orvcommon.h"
#include "orvsys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{
// Serves the portable log on POSIX systems, passing paths to the C library unchanged and returning
// failures as errno values, FAIL or a null pointer. Redirection works on descriptors: the target
// is opened once, duplicated over the standard ones and then closed. The syslog calls depend on
// the identity text stored when that destination is opened. Nothing here locks; the callers in
// log.cpp hold the log mutex while rotating and redirecting.
constexpr const char* null_device = "/dev/null";

// openlog() keeps the pointer, so the text must outlive the log.
std::string syslog_ident;

// A failed dup2 leaves the target descriptor as it was, so even a failure on stderr can still be
// reported there.
void redirect_stream(int fd, int target, const char* stream, const char* path)
{
	if (-1 == dup2(fd, target))
		orv_print_stderr("cannot redirect %s to \"%s\": %s", stream, path, orv_errno_text(errno));
}

// -1 with the message in error when the file cannot be opened.
int open_reporting(const char* path, int flags, std::string& error)
{
	int fd = open(path, flags, 0666);

	if (-1 == fd)
		error = orv_format("cannot open \"%s\": %s", path, orv_errno_text(errno));

	return fd;
}
}  // namespace

FILE* orv_log_platform::open_file(const std::string& path, const char* mode)
{
	return std::fopen(path.c_str(), mode);
}

int orv_log_platform::file_size(const std::string& path, uint64_t& size)
{
	struct stat buf;

	if (0 != stat(path.c_str(), &buf))
		return FAIL;

	size = static_cast<uint64_t>(buf.st_size);

	return SUCCEED;
}

int orv_log_platform::remove_file(const std::string& path)
{
	// errno is read only after a failure, because a successful call may leave an old value in it.
	return 0 == std::remove(path.c_str()) ? 0 : errno;
}

int orv_log_platform::rename_file(const std::string& from, const std::string& to)
{
	return 0 == std::rename(from.c_str(), to.c_str()) ? 0 : errno;
}

int orv_log_platform::redirect_std_streams(const std::string& path, std::string& error)
{
	const char* out = path.empty() ? null_device : path.c_str();
	int fd = open_reporting(out, O_WRONLY | O_APPEND | O_CREAT, error);

	if (-1 == fd)
		return FAIL;

	// Buffered text must leave before the descriptor changes, or it would end up in the new file.
	std::fflush(stdout);
	redirect_stream(fd, STDOUT_FILENO, "stdout", out);
	std::fflush(stderr);
	redirect_stream(fd, STDERR_FILENO, "stderr", out);
	close(fd);

	// On failure here, stdout and stderr already point at their new target.
	if (fd = open_reporting(null_device, O_RDONLY, error); -1 == fd)
		return FAIL;

	redirect_stream(fd, STDIN_FILENO, "stdin", null_device);
	close(fd);

	return SUCCEED;
}

int orv_log_platform::redirect_stderr_to_stdout(std::string& error)
{
	if (-1 == dup2(STDOUT_FILENO, STDERR_FILENO))
	{
		error = orv_errno_text(errno);
		return FAIL;
	}

	return SUCCEED;
}

void orv_log_platform::system_log_open(const std::string& source)
{
	syslog_ident = source;
	openlog(syslog_ident.c_str(), LOG_PID, LOG_DAEMON);
}

void orv_log_platform::system_log_close()
{
	closelog();
}

void orv_log_platform::system_log_write(int level, const std::string& message)
{
	int priority;

	switch (level)
	{
		case LOG_LEVEL_CRIT:
			priority = LOG_CRIT;
			break;
		case LOG_LEVEL_ERR:
			priority = LOG_ERR;
			break;
		case LOG_LEVEL_WARNING:
			priority = LOG_WARNING;
			break;
		case LOG_LEVEL_DEBUG:
		case LOG_LEVEL_TRACE:
			priority = LOG_DEBUG;
			break;
		default:
			priority = LOG_INFO;
	}

	// The message is passed as an argument, so a percent sign in it is not taken as a format.
	syslog(priority, "[%li]: %s", orv_thread_number(), message.c_str());
}
