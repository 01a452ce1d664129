// Per-process mutex names.
#include "orvsys.h"

#include "orvcommon.h"

#include <cstdlib>

namespace
{
// Longest name the mutex primitives accept (the system's path limit).
constexpr std::size_t max_name_length = 260;
}  // namespace

std::string orv_lock_process_name(const char* stem)
{
	std::string name = orv_format("%s_PID_%lx", stem, orv_process_id());

	if (max_name_length < name.size())
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		std::exit(EXIT_FAILURE);
	}

	return name;
}
