// The program-wide log: opening, the level rule, writing to each destination
// and size-based rotation of the log file.
#include "orvlog.h"

#include "log_platform.h"
#include "orvcommon.h"
#include "orvsys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
namespace platform = orv_log_platform;

constexpr const char* backup_suffix = ".old";
// Messages to the system log and to standard error are cut to this length.
constexpr size_t max_message_length = 65535;
constexpr uint64_t bytes_per_mb = 1048576;

std::atomic<int> log_type{LOG_TYPE_UNDEFINED};
std::atomic<int> log_level{LOG_LEVEL_WARNING};
std::string log_path;
int log_file_size_mb = 0;
orv_mutex_t log_mutex = ORV_MUTEX_NULL;
std::string event_source = ORV_LOG_DEFAULT_EVENT_SOURCE;
// File size seen at the previous rotation check; none before the first one.
std::optional<uint64_t> last_size;

// The foundation's and the platform layer's own lines (both write through
// the foundation's sink) go to this log wherever the log is linked in.
[[maybe_unused]] const bool foundation_lines_logged = (orv_set_common_log_sink(orv_vlog), true);

bool level_logged(int level)
{
	if (LOG_LEVEL_INFORMATION == level)
		return true;

	if (LOG_LEVEL_EMPTY == level)
		return false;

	return level <= log_level.load();
}

// Prefix of a message that goes to standard error before the log is open.
const char* stderr_prefix(int level)
{
	switch (level)
	{
		case LOG_LEVEL_CRIT:
			return "ERROR: ";
		case LOG_LEVEL_ERR:
			return "Error: ";
		case LOG_LEVEL_WARNING:
			return "Warning: ";
		case LOG_LEVEL_DEBUG:
			return "DEBUG: ";
		case LOG_LEVEL_TRACE:
			return "TRACE: ";
		default:
			return "";
	}
}

void write_header(FILE* out)
{
	struct tm tm;
	long milliseconds;

	orv_local_time(&tm, &milliseconds, nullptr);
	std::fprintf(out, "%6li:%.4d%.2d%.2d:%.2d%.2d%.2d.%03ld ", orv_thread_number(), tm.tm_year + 1900,
			tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
}

void write_line(FILE* out, const char* fmt, ...) ORV_PRINTF(2, 3);

void write_line(FILE* out, const char* fmt, ...)
{
	va_list args;

	write_header(out);
	va_start(args, fmt);
	std::vfprintf(out, fmt, args);
	va_end(args);
	std::fputc('\n', out);
}

std::string bounded_message(const char* fmt, va_list args)
{
	std::string message = orv_vformat(fmt, args);

	if (max_message_length < message.size())
		message.resize(max_message_length);

	return message;
}

// Moves a log file that has grown past LogFileSize to its backup name, and
// points the standard streams at a new or restarted file. Runs with the log
// mutex held. FAIL with the message when the streams cannot be redirected.
int rotate_check_locked(std::string& error)
{
	if (0 == log_file_size_mb || log_path.empty())
	{
		if (!last_size.has_value())
		{
			last_size = 0;
			return platform::redirect_std_streams(log_path, error);
		}
		return SUCCEED;
	}

	uint64_t size;

	if (SUCCEED != platform::file_size(log_path, size))
		return SUCCEED;

	if (static_cast<uint64_t>(log_file_size_mb) * bytes_per_mb < size)
	{
		// The whole path is kept: a cut backup name could equal the live one.
		std::string backup = log_path + backup_suffix;

		platform::remove_file(backup);

		if (int err = platform::rename_file(log_path, backup); 0 != err)
		{
			if (FILE* out = platform::open_file(log_path, "w"))
			{
				write_line(out, "cannot rename log file \"%s\" to \"%s\": %s", log_path.c_str(), backup.c_str(),
						orv_errno_text(err));
				write_line(out,
						"Logfile \"%s\" size reached configured limit LogFileSize but moving it to \"%s\" failed."
						" The logfile was truncated.",
						log_path.c_str(), backup.c_str());
				std::fclose(out);
				size = 0;
			}
		}
		else
			size = 0;
	}

	const bool restarted = !last_size.has_value() || size < *last_size;

	last_size = size;

	if (restarted)
		return platform::redirect_std_streams(log_path, error);

	return SUCCEED;
}

// The check of a running log. A failure to follow a rotated file with the
// standard streams leaves them where they were; there is no caller to hand
// it to, so it is reported where standard error still goes.
void rotate_check_running()
{
	if (std::string error; SUCCEED != rotate_check_locked(error))
		orv_print_stderr("%s", error.c_str());
}

int open_file_log(const char* file_path, std::string& error)
{
	std::string path = nullptr != file_path ? file_path : "";

	if (ORV_LOG_PATH_MAX <= path.size() + std::strlen(backup_suffix))
	{
		error = "too long path for logfile";
		return FAIL;
	}

	if (SUCCEED != orv_lock_create(&log_mutex, orv_lock_process_name("ORV_MUTEX_LOG").c_str()))
	{
		error = "unable to create mutex for log file";
		return FAIL;
	}

	FILE* out = platform::open_file(path, "a+");

	if (nullptr == out)
	{
		error = orv_format("unable to open log file [%s]: %s", path.c_str(), orv_errno_text(errno));
		return FAIL;
	}

	std::fclose(out);
	log_path = path;
	last_size.reset();

	// The first check points the standard streams at the file; run here, its
	// failure can end the start-up instead of some later log call.
	ORV_LOCK_ACQUIRE(log_mutex);
	const int rc = rotate_check_locked(error);
	ORV_LOCK_RELEASE(log_mutex);

	return rc;
}

int open_console_log(std::string& error)
{
	if (SUCCEED != orv_lock_create(&log_mutex, orv_lock_process_name("ORV_MUTEX_LOG").c_str()))
	{
		error = "unable to create mutex for standard output";
		return FAIL;
	}

	std::fflush(stderr);

	if (std::string reason; SUCCEED != platform::redirect_stderr_to_stdout(reason))
		orv_print_stderr("cannot redirect stderr to stdout: %s", reason.c_str());

	return SUCCEED;
}
}  // namespace

void orv_log_set_event_source(const char* name)
{
	event_source = name;
}

int orv_log_open(int type, int level, const char* file_path, int file_size_mb, std::string& error)
{
	log_level = level;
	log_file_size_mb = file_size_mb;

	// A second open replaces the first one's mutex.
	orv_lock_destroy(&log_mutex);

	switch (type)
	{
		case LOG_TYPE_SYSTEM:
			platform::system_log_open(event_source);
			break;
		case LOG_TYPE_FILE:
			if (SUCCEED != open_file_log(file_path, error))
				return FAIL;
			break;
		case LOG_TYPE_CONSOLE:
			if (SUCCEED != open_console_log(error))
				return FAIL;
			break;
	}

	log_type = type;
	return SUCCEED;
}

void orv_log_close()
{
	switch (log_type.exchange(LOG_TYPE_UNDEFINED))
	{
		case LOG_TYPE_SYSTEM:
			platform::system_log_close();
			break;
		case LOG_TYPE_FILE:
		case LOG_TYPE_CONSOLE:
			orv_lock_destroy(&log_mutex);
			break;
	}
}

int orv_log_check_level(int level)
{
	return level_logged(level) ? SUCCEED : FAIL;
}

void orv_log_rotate_check()
{
	if (LOG_TYPE_FILE != log_type.load())
		return;

	ORV_LOCK_ACQUIRE(log_mutex);
	rotate_check_running();
	ORV_LOCK_RELEASE(log_mutex);
}

void orv_vlog(int level, const char* fmt, va_list args)
{
	if (!level_logged(level))
		return;

	switch (log_type.load())
	{
		case LOG_TYPE_FILE:
			ORV_LOCK_ACQUIRE(log_mutex);
			rotate_check_running();

			// A file that cannot be opened loses the message: there is no
			// better place to report it.
			if (FILE* out = platform::open_file(log_path, "a+"))
			{
				write_header(out);
				std::vfprintf(out, fmt, args);
				std::fputc('\n', out);
				std::fclose(out);
			}

			ORV_LOCK_RELEASE(log_mutex);
			break;
		case LOG_TYPE_CONSOLE:
			ORV_LOCK_ACQUIRE(log_mutex);
			write_header(stdout);
			std::vfprintf(stdout, fmt, args);
			std::fputc('\n', stdout);
			std::fflush(stdout);
			ORV_LOCK_RELEASE(log_mutex);
			break;
		case LOG_TYPE_SYSTEM:
			platform::system_log_write(level, bounded_message(fmt, args));
			break;
		default:
		{
			std::string message = bounded_message(fmt, args);

			ORV_LOCK_ACQUIRE(log_mutex);
			orv_print_stderr("%s%s", stderr_prefix(level), message.c_str());
			ORV_LOCK_RELEASE(log_mutex);
		}
	}
}

void orv_log(int level, const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	orv_vlog(level, fmt, args);
	va_end(args);
}
