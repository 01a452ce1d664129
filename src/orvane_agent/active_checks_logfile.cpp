// The log[] and logrt[] check. Log file monitoring is not part of this build
// yet: such an item becomes not supported with a message that says so.
#include "active_checks_log_kinds.h"

int process_logfile_check(active_checks_state&, const char*, unsigned short, active_metric&, uint64_t&, int&,
		std::string& error)
{
	error = "Log file monitoring is not supported by this agent yet.";
	return FAIL;
}
