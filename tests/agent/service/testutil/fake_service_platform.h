// A service platform in memory for the service tasks' tests: a table of
// services and event sources, every step of which can be told to fail, and a
// count of open manager and service handles so that leaks show. It refuses
// what the service control manager refuses, with the manager's errors: an
// action the handle was not opened for (access denied), starting a running
// service, stopping one that is not running, and anything on a service
// marked for deletion. Deleting a running service only marks it: it leaves
// the table when it stops.
#ifndef ORVANE_TESTS_AGENT_FAKE_SERVICE_PLATFORM_H
#define ORVANE_TESTS_AGENT_FAKE_SERVICE_PLATFORM_H

#include <map>
#include <memory>
#include <set>
#include <string>

#include "orvcommon.h"
#include "service_platform.h"

class fake_service_platform : public service_platform
{
public:
	struct service_record
	{
		std::string command_line;
		std::string description;
		bool running = false;
		bool marked_for_deletion = false;
	};

	// The steps that can be told to fail, with the error text they give.
	enum class step
	{
		connect,
		create,
		open,
		describe,
		remove,
		start,
		stop,
		add_source,
		remove_source
	};

	std::map<std::string, service_record> services;
	std::map<std::string, std::string> event_sources;  // source -> message file
	std::set<step> failing;
	std::string program = "C:\\Program Files\\Orvane\\orvane_duvure.exe";
	std::string current_folder = "C:\\work";
	int open_handles = 0;

	static std::string error_text(step s) { return "[0x0000000" + std::to_string(static_cast<int>(s)) + "] failed"; }

	// The manager's own refusals, as the system words them.
	static constexpr const char* access_denied = "[0x00000005] Access is denied.";
	static constexpr const char* already_running = "[0x00000420] An instance of the service is already running.";
	static constexpr const char* not_active = "[0x00000426] The service has not been started.";
	static constexpr const char* marked_for_deletion =
			"[0x00000430] The specified service has been marked for deletion.";

	std::unique_ptr<service_manager> connect(std::string& error) override;
	int add_event_source(const std::string& source, const std::string& message_file, std::string& error) override;
	int remove_event_source(const std::string& source, std::string& error) override;
	std::string program_path() override { return program; }
	std::string full_path(const std::string& path) override
	{
		return std::string::npos == path.find(':') ? current_folder + "\\" + path : path;
	}

	bool fails(step s, std::string& error) const
	{
		if (0 == failing.count(s))
			return false;

		error = error_text(s);
		return true;
	}
};

#endif
