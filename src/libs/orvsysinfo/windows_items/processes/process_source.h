// Private to orvsysinfo: the process snapshot and each process's counters.
#ifndef ORV_WINSYS_PROCESS_SOURCE_H
#define ORV_WINSYS_PROCESS_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct orv_process_entry
{
	uint32_t pid = 0;
	std::string name;  // the executable's file name, UTF-8, whole
};

struct orv_process_memory
{
	uint64_t pagefile_bytes = 0;
	uint64_t working_set_bytes = 0;
	uint64_t page_faults = 0;
};

struct orv_process_times
{
	uint64_t kernel_100ns = 0;
	uint64_t user_100ns = 0;
};

struct orv_process_io
{
	uint64_t read_bytes = 0, write_bytes = 0, other_bytes = 0;
	uint64_t read_ops = 0, write_ops = 0, other_ops = 0;
};

// One process opened for querying; closed when destroyed.
class orv_process
{
public:
	virtual ~orv_process() = default;
	// The account name (without domain) of the process token's user.
	virtual int user(std::string& account) = 0;
	virtual int memory(orv_process_memory& memory) = 0;
	virtual int times(orv_process_times& times) = 0;
	// FAIL as well when the system lacks the function.
	virtual int gui_objects(uint64_t& gdi, uint64_t& user) = 0;
	virtual int io(orv_process_io& io) = 0;
};

// The system's count of a process's GUI objects, one call at a time, as the
// system hands it over: zero is both a count (a process without a window has
// none) and the failure value, and only the calling thread's last error tells
// the two apart. The system sets that error on failure and leaves it as it
// was on success, so it is cleared before each call.
class orv_gui_resources_api
{
public:
	virtual ~orv_gui_resources_api() = default;
	virtual void clear_last_error() = 0;
	// The count of GDI (false) or USER (true) objects, or 0.
	virtual uint32_t count(bool user_objects) = 0;
	virtual uint32_t last_error() = 0;
};

// Both counts of one process; FAIL when either call failed (a process of
// another session, for one: the system counts only the caller's session).
int orv_read_gui_objects(orv_gui_resources_api& api, uint64_t& gdi, uint64_t& user);

class orv_process_source
{
public:
	virtual ~orv_process_source() = default;
	// FAIL when no snapshot can be taken; an empty list means the snapshot
	// had no first entry.
	virtual int snapshot(std::vector<orv_process_entry>& entries) = 0;
	// Null when the process cannot be opened.
	virtual std::unique_ptr<orv_process> open(uint32_t pid) = 0;
};

#endif
