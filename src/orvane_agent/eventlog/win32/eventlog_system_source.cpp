// The interface is chosen by the system's major version: the query interface
// exists from version 6 on.
#include <windows.h>

#include "eventlog_sources.h"

namespace
{
DWORD major_version()
{
	OSVERSIONINFOW info = {};

	info.dwOSVersionInfoSize = sizeof(info);

	return TRUE == GetVersionExW(&info) ? info.dwMajorVersion : 0;
}
}  // namespace

std::unique_ptr<eventlog_source> eventlog_system_source()
{
	static const DWORD major = major_version();

	return 6 > major ? eventlog_classic_source() : eventlog_query_source();
}
