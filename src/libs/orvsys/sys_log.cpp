// The lines this library writes to the log, through the sink the logging
// library installs.
#include "sys_log.h"

#include <string>

namespace
{
// Constant-initialised, so that a sink installed while static objects are
// built is never overwritten.
orv_sys_log_sink log_sink = nullptr;
}  // namespace

void orv_set_sys_log_sink(orv_sys_log_sink sink)
{
	log_sink = sink;
}

void orv_sys_log(int level, const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);

	if (nullptr != log_sink)
		log_sink(level, fmt, args);
	else if (LOG_LEVEL_CRIT == level)
	{
		// Without a log the critical lines still reach standard error.
		const std::string message = orv_vformat(fmt, args);

		orv_print_stderr("%s", message.c_str());
	}

	va_end(args);
}
