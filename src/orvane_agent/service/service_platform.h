// What the service tasks need from the system: the service control manager,
// the event-log source registration and the program's own path. The Windows
// build talks to the real facilities; tests use a fake.
#ifndef ORVANE_AGENT_SERVICE_PLATFORM_H
#define ORVANE_AGENT_SERVICE_PLATFORM_H

#include <memory>
#include <string>

// The right a task asks for when it opens the service.
enum class service_access
{
	remove,
	start,
	stop,
	change_config
};

// An open service; closed when the object goes.
class service_handle
{
public:
	virtual ~service_handle() = default;

	// Each gives SUCCEED, or FAIL with the system's error text in error.
	virtual int set_description(const std::string& text, std::string& error) = 0;
	virtual int remove(std::string& error) = 0;
	virtual int start(std::string& error) = 0;
	// Sends the stop control.
	virtual int stop(std::string& error) = 0;
};

// What install creates: an own-process service started automatically, with
// normal error control, running as the local system account.
struct service_definition
{
	std::string name;  // the service name, also its display name
	std::string command_line;
};

// A connection to the local service control manager; closed when the object
// goes.
class service_manager
{
public:
	virtual ~service_manager() = default;

	// SUCCEED, or FAIL with exists set when a service of that name is
	// already there, else with the reason in error.
	virtual int create(const service_definition& definition, bool& exists, std::string& error) = 0;
	// The service, or null with the reason in error.
	virtual std::unique_ptr<service_handle> open(const std::string& name, service_access access,
			std::string& error) = 0;
};

class service_platform
{
public:
	virtual ~service_platform() = default;

	// Opens the local manager with write access; null with the reason in
	// error.
	virtual std::unique_ptr<service_manager> connect(std::string& error) = 0;

	// Creates (or opens) the source's key under the system event log and
	// sets TypesSupported (error, warning, information) and EventMessageFile.
	// FAIL with the reason in error when the key cannot be created; a value
	// that cannot be set is reported in error as well.
	virtual int add_event_source(const std::string& source, const std::string& message_file,
			std::string& error) = 0;
	virtual int remove_event_source(const std::string& source, std::string& error) = 0;

	// The running program's file as a full path, UTF-8.
	virtual std::string program_path() = 0;
	// path made full against the current folder, UTF-8.
	virtual std::string full_path(const std::string& path) = 0;
};

#endif
