// The native build writes no crash report: the system's own core dump and
// debuggers serve there.
#include "orvsys.h"

unsigned orv_run_with_crash_report(orv_thread_entry_t entry, void* arg)
{
	return entry(arg);
}
