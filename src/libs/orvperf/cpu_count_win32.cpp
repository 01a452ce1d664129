// Processors of the Windows host.
#include "orv_cpu_collector.h"

#include <windows.h>

int orv_cpu_count()
{
	SYSTEM_INFO info;
	GetSystemInfo(&info);
	return static_cast<int>(info.dwNumberOfProcessors);
}
