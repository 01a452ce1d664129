// Thread start with the programs' failure message.
#include "orvsys.h"

#include "orvcommon.h"
#include "orvlog.h"

void orv_start_thread(orv_thread_entry_t entry, void* arg, orv_thread& thread)
{
	std::string error;

	if (SUCCEED != orv_thread_create(thread, entry, arg, error))
		orv_log(LOG_LEVEL_CRIT, "failed to create a thread: %s", error.c_str());
}
