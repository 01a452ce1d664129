// Per-process mutex names, and the end of the process when a mutex fails.
#include "orvsys.h"

#include "mutex_internal.h"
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

	// The stems are the program's own short constants.
	if (max_name_length < name.size())
		orv_mutex_fatal(orv_internal_error_text(__FILE__, __LINE__));

	return name;
}

void orv_mutex_fatal(const std::string& message)
{
	orv_print_stderr("%s", message.c_str());
	std::exit(EXIT_FAILURE);
}
