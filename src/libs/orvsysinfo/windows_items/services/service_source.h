// Private to orvsysinfo: the service control manager as plain records.
#ifndef ORV_WINSYS_SERVICE_SOURCE_H
#define ORV_WINSYS_SERVICE_SOURCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The system's service states and start types.
constexpr uint32_t ORV_SVC_STOPPED = 1, ORV_SVC_START_PENDING = 2, ORV_SVC_STOP_PENDING = 3, ORV_SVC_RUNNING = 4,
		ORV_SVC_CONTINUE_PENDING = 5, ORV_SVC_PAUSE_PENDING = 6, ORV_SVC_PAUSED = 7;
constexpr uint32_t ORV_SVC_AUTO_START = 2, ORV_SVC_DEMAND_START = 3, ORV_SVC_DISABLED = 4;

// One entry of the enumeration of Win32 services.
struct orv_service_entry
{
	std::string name;          // UTF-8
	std::string display_name;  // UTF-8
	uint32_t state = 0;        // from the enumeration's status
};

struct orv_service_config
{
	std::string display_name;
	std::string path;  // binary path with its arguments
	std::string user;  // the account it runs as
	uint32_t start_type = 0;
	bool delayed = false;  // delayed automatic start (false when unreadable)
};

// One opened service; closed when destroyed.
class orv_service
{
public:
	virtual ~orv_service() = default;
	virtual int state(uint32_t& state) = 0;
	// error: the system's error text.
	virtual int config(orv_service_config& config, std::string& error) = 0;
	// An empty description when the service has none.
	virtual int description(std::string& description, std::string& error) = 0;
};

// An open connection to the control manager; closed when destroyed.
class orv_service_manager
{
public:
	virtual ~orv_service_manager() = default;
	// Null when no service has that name.
	virtual std::unique_ptr<orv_service> open(const std::string& name) = 0;
	// The service name of a display name, or none.
	virtual std::optional<std::string> key_name(const std::string& display_name) = 0;
	// All Win32 services in every state.
	virtual int enumerate(std::vector<orv_service_entry>& entries, std::string& error) = 0;
};

class orv_service_source
{
public:
	virtual ~orv_service_source() = default;
	// Null when the control manager cannot be opened for reading.
	virtual std::unique_ptr<orv_service_manager> open_manager() = 0;
};

#endif
