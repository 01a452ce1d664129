// Logging: one facility for all threads of a program, writing to the system
// log, a file with size-based rotation or the console. The standard-error
// reporter used before the log is open and the texts of system and C library
// errors belong to the platform layer (orv_report.h), included here for the
// log's callers.
//
// Errors: opening returns SUCCEED/FAIL with the message in a std::string&
// out-parameter; a failure while the log runs (a stream that cannot follow a
// rotated file) goes to standard error, as logging has no caller to tell.
// Nothing here ends the process.
#ifndef ORVLOG_H
#define ORVLOG_H

#include <cstdarg>
#include <cstddef>
#include <string>

// The message levels (LOG_LEVEL_*) and the program name live in the
// foundation, whose own lines this log carries, as it carries the platform
// layer's.
#include "orv_report.h"
#include "orvcommon.h"

// Destinations. Undefined is the state before the log is opened (messages
// then go to standard error with a level prefix).
constexpr int LOG_TYPE_UNDEFINED = 0, LOG_TYPE_SYSTEM = 1, LOG_TYPE_FILE = 2, LOG_TYPE_CONSOLE = 3;

// Length limit of log file paths: a path is accepted only when its backup
// name (the path and ".old") is shorter than this, so that the backup name
// never has to be cut (a cut name could equal the live log's name).
constexpr size_t ORV_LOG_PATH_MAX = 2048;

// Event source of the system destination unless set otherwise.
constexpr const char* ORV_LOG_DEFAULT_EVENT_SOURCE = "Orvane Agent";

// "system", "file" and "console" (exactly) give their type, anything else
// (also null) LOG_TYPE_UNDEFINED.
int orv_log_type_from_text(const char* text);

// Sets the event source (UTF-8) under which the system destination reports;
// takes effect at the next orv_log_open().
void orv_log_set_event_source(const char* name);

// Opens the destination with the configured level (0 to 5) and, for the file
// type, its path and the size in megabytes (LogFileSize, 0 = never) above
// which it is moved to its ".old" name; the file type also points the
// standard streams at the file. FAIL with the message in error; the
// destination then stays undefined.
int orv_log_open(int type, int level, const char* file_path, int file_size_mb, std::string& error);

// Closes the destination; later messages go to standard error as before the
// log was opened. The configured level stays.
void orv_log_close();

// The one logging call: printf-style message at a level.
void orv_log(int level, const char* fmt, ...) ORV_PRINTF(2, 3);
void orv_vlog(int level, const char* fmt, va_list args);

// SUCCEED when a message of that level would be logged, FAIL otherwise.
int orv_log_check_level(int level);

// File destination: runs the rotation check under the log mutex, so that a
// long-running loop rotates even when it logs nothing. No-op otherwise.
void orv_log_rotate_check();

// The configuration checks of the log parameters: LogType text, LogFile
// (may be null), the foreground flag and whether the task is "run". Each
// failure is logged at critical level; SUCCEED or FAIL.
int orv_check_log_settings(const char* log_type, const char* log_file, bool foreground, bool task_is_run);

#endif
