// Shared foundation of the three programs: result codes, memory wrappers,
// formatting, text utilities, number and address parsing, text encodings, the
// high-resolution clock, the program name and the command-line option parser.
// It uses no other library of the product.
//
// Errors: SUCCEED/FAIL (or a value) with the reason in a std::string&
// out-parameter where there is one; nothing here writes to standard error.
// Its few log lines (debug traces, the critical out-of-memory line) go
// through the sink that the logging library installs. Allocation failure is
// the one case that ends the process.
#ifndef ORVCOMMON_H
#define ORVCOMMON_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#ifndef ORV_PRINTF
#define ORV_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#endif

// Result codes of every operation; orv_result_text() names them for log lines.
constexpr int SUCCEED = 0, FAIL = -1, NOTSUPPORTED = -2, NETWORK_ERROR = -3, TIMEOUT_ERROR = -4,
		AGENT_ERROR = -5, GATEWAY_ERROR = -6, CONFIG_ERROR = -7;

const char* orv_result_text(int result);

// Program kinds (bit values): what a setting applies to depends on the program.
constexpr unsigned ORV_PROGRAM_AGENT = 8, ORV_PROGRAM_SENDER = 16, ORV_PROGRAM_GET = 32;

// "ERROR [file:%s,line:%d] Something impossible has just happened.": the
// report of an impossible internal state (written by the platform layer's
// ORV_THIS_SHOULD_NEVER_HAPPEN, or returned by a caller).
std::string orv_internal_error_text(const char* file, int line);

// Message levels. Information is always logged, empty never, any other level
// when it is not above the configured level.
constexpr int LOG_LEVEL_EMPTY = 0, LOG_LEVEL_CRIT = 1, LOG_LEVEL_ERR = 2, LOG_LEVEL_WARNING = 3,
		LOG_LEVEL_DEBUG = 4, LOG_LEVEL_TRACE = 5, LOG_LEVEL_INFORMATION = 127;

// Where this library's own log lines go: a printf-style line at a level.
// The logging library installs itself; without a sink, critical lines go to
// standard error and the others are dropped.
using orv_common_log_sink = void (*)(int level, const char* fmt, va_list args);
void orv_set_common_log_sink(orv_common_log_sink sink);

// The program name: the part of argv0 after its last '/' or ''.
void orv_set_progname(const char* argv0);
const char* orv_progname();

// Memory wrappers. They never return null: after 10 failed tries they log a
// critical message naming the caller's file and line and end the process
// with status 1. A size of 0 is taken as 1. Release with free()
// (or orv_free); freeing null is allowed.
void* orv_malloc(const char* file, int line, void* old, size_t size);
void* orv_realloc(const char* file, int line, void* old, size_t size);
void orv_free(void* ptr);

#define ORV_MALLOC(old, size) orv_malloc(__FILE__, __LINE__, (old), (size))
#define ORV_REALLOC(old, size) orv_realloc(__FILE__, __LINE__, (old), (size))

// Makes a failing operator new end the process with a critical message and
// status 1 instead of throwing. Programs call it first thing in main().
void orv_install_new_handler();

// Bounded printf: writes at most size - 1 characters and a NUL and returns the
// number of characters written (never more than size - 1; 0 when size is 0).
size_t orv_format_bounded(char* buf, size_t size, const char* fmt, ...) ORV_PRINTF(3, 4);
size_t orv_vformat_bounded(char* buf, size_t size, const char* fmt, va_list args);

// Growing formatting.
std::string orv_format(const char* fmt, ...) ORV_PRINTF(1, 2);
std::string orv_vformat(const char* fmt, va_list args);
// Appends formatted text to out.
void orv_format_append(std::string& out, const char* fmt, ...) ORV_PRINTF(2, 3);

// Copies at most size - 1 bytes of src and a NUL into dst; returns the bytes
// copied. Nothing is written when size is 0.
size_t orv_copy_bounded(char* dst, size_t size, std::string_view src);

// Local broken-down time, milliseconds and (optionally) the offset from UTC.
struct orv_timezone
{
	char sign;  // '+' or '-'
	int hours;
	int minutes;
};

void orv_local_time(struct tm* tm, long* milliseconds, orv_timezone* tz /* may be nullptr */);

#include "orv_text.h"
#include "orv_numbers.h"
#include "orv_encoding.h"
#include "orv_file.h"
#include "orv_clock.h"
#include "orv_options.h"

#endif
