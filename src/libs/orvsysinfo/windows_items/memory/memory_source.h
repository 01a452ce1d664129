// Private to orvsysinfo: the system's memory status and performance
// information, as plain byte and page counts.
#ifndef ORV_WINSYS_MEMORY_SOURCE_H
#define ORV_WINSYS_MEMORY_SOURCE_H

#include <cstdint>
#include <string>

struct orv_memory_status
{
	uint64_t total_phys = 0;
	uint64_t avail_phys = 0;
	uint64_t total_pagefile = 0;  // the commit limit
	uint64_t avail_pagefile = 0;  // the commit still available
};

struct orv_performance_info
{
	uint64_t system_cache_pages = 0;
	uint64_t page_size = 0;
};

class orv_memory_source
{
public:
	virtual ~orv_memory_source() = default;
	// The extended status where the system has it, else the older one.
	virtual int status(orv_memory_status& status, std::string& error) = 0;
	// FAIL when the system has no performance information call.
	virtual int performance(orv_performance_info& info, std::string& error) = 0;
};

#endif
