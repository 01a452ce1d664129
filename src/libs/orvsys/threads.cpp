// Thread start with the programs' failure message and the crash report.
#include "orvsys.h"

#include "orvcommon.h"
#include "common_log.h"

namespace
{
struct guarded_start
{
	orv_thread_entry_t entry;
	void* arg;
};

unsigned guarded_body(void* raw)
{
	std::unique_ptr<guarded_start> start(static_cast<guarded_start*>(raw));

	return orv_run_with_crash_report(start->entry, start->arg);
}
}  // namespace

void orv_start_thread(orv_thread_entry_t entry, void* arg, orv_thread& thread)
{
	auto start = std::make_unique<guarded_start>(guarded_start{entry, arg});
	std::string error;

	if (SUCCEED != orv_thread_create(thread, guarded_body, start.get(), error))
	{
		orv_common_log(LOG_LEVEL_CRIT, "failed to create a thread: %s", error.c_str());
		return;
	}

	start.release();  // the new thread owns it now
}
