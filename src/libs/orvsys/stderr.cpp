// The standard-error reporter.
#include "orvsys.h"

#include "orvcommon.h"

#include <cstdio>
#include <cstring>

void orv_print_stderr(const char* fmt, ...)
{
	// One write per message, so that lines of several threads do not mix.
	std::string line = orv_format("%s [%li]: ", orv_progname(), orv_thread_number());
	va_list args;

	va_start(args, fmt);
	line += orv_vformat(fmt, args);
	va_end(args);

	line += '\n';

	std::fwrite(line.data(), 1, line.size(), stderr);
	std::fflush(stderr);
}

void orv_internal_error(const char* file, int line)
{
	orv_print_stderr("%s", orv_internal_error_text(file, line).c_str());
}
