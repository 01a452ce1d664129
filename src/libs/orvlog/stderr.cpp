// The standard-error reporter and the program name it carries.
#include "orvlog.h"

#include "orvcommon.h"
#include "orvsys.h"

#include <cstdio>
#include <cstring>

namespace
{
std::string progname;
}  // namespace

void orv_set_progname(const char* argv0)
{
	const char* name = argv0;

	for (const char* p = argv0; '\0' != *p; p++)
	{
		if ('/' == *p || '\\' == *p)
			name = p + 1;
	}

	progname = name;
}

const char* orv_progname()
{
	return progname.c_str();
}

void orv_print_stderr(const char* fmt, ...)
{
	// One write per message, so that lines of several threads do not mix.
	std::string line = orv_format("%s [%li]: ", progname.c_str(), orv_thread_number());
	va_list args;

	va_start(args, fmt);
	line += orv_vformat(fmt, args);
	va_end(args);

	line += '\n';

	std::fwrite(line.data(), 1, line.size(), stderr);
	std::fflush(stderr);
}
