// What the logging library needs from the operating system; implemented in
// log_win32.cpp / log_posix.cpp.
// Paths are UTF-8.
#ifndef ORVLOG_LOG_PLATFORM_H
#define ORVLOG_LOG_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace orv_log_platform
{
// fopen() of a UTF-8 path; nullptr with errno set on failure.
FILE* open_file(const std::string& path, const char* mode);
// SUCCEED with the file's size, or FAIL.
int file_size(const std::string& path, uint64_t& size);
// 0, or the errno value of the failure.
int remove_file(const std::string& path);
int rename_file(const std::string& from, const std::string& to);

// Points standard output and error at the log file (appending, created with
// mode 0666; the null device when path is empty) and standard input at the
// null device. Failing to open either gives FAIL with "cannot open \"%s\":
// %s" in error; failing to redirect one stream is reported and the rest goes
// on.
int redirect_std_streams(const std::string& path, std::string& error);
// Makes standard error a duplicate of standard output; FAIL with the reason.
int redirect_stderr_to_stdout(std::string& error);

// The system destination: the Windows event log, natively syslog.
void system_log_open(const std::string& source);
void system_log_close();
void system_log_write(int level, const std::string& message);
}  // namespace orv_log_platform

#endif
