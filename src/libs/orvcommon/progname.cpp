// The program name that messages and the usage lines carry.
#include "orvcommon.h"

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
