// Private to orvsysinfo: volume sizes and the list of logical drives.
#ifndef ORV_WINSYS_VOLUME_SOURCE_H
#define ORV_WINSYS_VOLUME_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct orv_volume_space
{
	uint64_t total = 0;
	uint64_t free = 0;  // available to the agent's account, quotas applied
};

// Why the list of drive roots could not be read.
enum class orv_drive_list_status
{
	ok,
	no_size,  // the system gave no length for the list
	failed,   // the list itself could not be read
};

class orv_volume_source
{
public:
	virtual ~orv_volume_source() = default;
	// path in UTF-8.
	virtual int space(const std::string& path, orv_volume_space& space) = 0;
	// Drive roots in UTF-8, in the system's order.
	virtual orv_drive_list_status drive_roots(std::vector<std::string>& roots) = 0;
	// The file-system name of the volume at root, or none when unreadable.
	virtual std::optional<std::string> fs_name(const std::string& root) = 0;
	// The system's drive type code.
	virtual unsigned drive_type(const std::string& root) = 0;
};

#endif
