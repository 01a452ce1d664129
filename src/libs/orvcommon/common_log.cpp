// The lines this library writes to the log, through the sink the logging
// library installs.
#include "orvcommon.h"

#include "common_log.h"

#include <cstdio>

namespace
{
// Constant-initialised, so that a sink installed while static objects are
// built is never overwritten.
orv_common_log_sink log_sink = nullptr;
}  // namespace

void orv_set_common_log_sink(orv_common_log_sink sink)
{
	log_sink = sink;
}

void orv_common_log(int level, const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);

	if (nullptr != log_sink)
		log_sink(level, fmt, args);
	else if (LOG_LEVEL_CRIT == level)
	{
		// Without a log the critical lines still reach standard error.
		std::vfprintf(stderr, fmt, args);
		std::fputc('\n', stderr);
		std::fflush(stderr);
	}

	va_end(args);
}
