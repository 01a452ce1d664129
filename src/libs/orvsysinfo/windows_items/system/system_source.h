// Private to orvsysinfo: facts about the system as a whole.
#ifndef ORV_WINSYS_SYSTEM_SOURCE_H
#define ORV_WINSYS_SYSTEM_SOURCE_H

#include <cstdint>
#include <string>

struct orv_windows_version
{
	unsigned major = 0;
	unsigned minor = 0;
	unsigned build = 0;
	std::string service_pack;
};

// One instant in both broken-down forms.
struct orv_broken_time
{
	int year = 0;  // e.g. 2026
	int month = 0;  // 1-12
	int day = 0;
	int hour = 0;
	int minute = 0;
	int second = 0;
	int year_day = 0;  // 0-365
};

struct orv_time_now
{
	uint64_t seconds = 0;  // since 1970, UTC
	int milliseconds = 0;
	orv_broken_time local;
	orv_broken_time utc;
};

class orv_system_source
{
public:
	virtual ~orv_system_source() = default;
	// Read once and kept for the process by the implementation.
	virtual int windows_version(orv_windows_version& version) = 0;
	// The native processor architecture code.
	virtual unsigned native_architecture() = 0;
	virtual int now(orv_time_now& now) = 0;
};

// The local form of system.localtime: date, time with milliseconds, and the
// offset from UTC.
std::string orv_format_local_time(const orv_time_now& now);

#endif
