// The service tasks on top of the service platform.
#include "service_operations.h"

#include "command_line.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "service_command_line.h"

namespace
{
constexpr const char* service_description = "Provides system monitoring";

// Reports a failed connection itself, so callers only test for null and return FAIL.
std::unique_ptr<service_manager> connect(service_platform& platform)
{
	std::string error;
	std::unique_ptr<service_manager> manager = platform.connect(error);

	if (nullptr == manager)
		orv_print_stderr("ERROR: cannot connect to Service Manager: %s", error.c_str());

	return manager;
}

// Asks for just the access the caller's action needs. Like connect(), it prints the reason on
// failure and returns null.
std::unique_ptr<service_handle> open_service(service_manager& manager, const std::string& name,
		service_access access)
{
	std::string error;
	std::unique_ptr<service_handle> service = manager.open(name, access, error);

	if (nullptr == service)
		orv_print_stderr("ERROR: cannot open service [%s]: %s", name.c_str(), error.c_str());

	return service;
}

// Creates the service and then sets its description through a second handle. Only a failed
// connection or creation gives FAIL.
int create_service(service_platform& platform, const service_task_settings& settings,
		const std::string& executable)
{
	std::unique_ptr<service_manager> manager = connect(platform);

	if (nullptr == manager)
		return FAIL;

	// The service manager starts the program with a different working directory, so a relative
	// path has to be made full now. An empty one stays empty, which makes service_command_line()
	// leave the option out.
	const std::string config_file =
			settings.config_file.empty() ? std::string() : platform.full_path(settings.config_file);
	const service_definition definition{settings.service_name,
			service_command_line(executable, settings.multiple_agents, config_file)};
	// Lets the platform tell a name that is already taken from other failures, which are printed
	// with their error text instead.
	bool exists = false;
	std::string error;

	if (SUCCEED != manager->create(definition, exists, error))
	{
		if (exists)
			orv_print_stderr("ERROR: service [%s] already exists", settings.service_name.c_str());
		else
			orv_print_stderr("ERROR: cannot create service [%s]: %s", settings.service_name.c_str(), error.c_str());

		return FAIL;
	}

	orv_print_stderr("service [%s] installed successfully", settings.service_name.c_str());

	// The description is a courtesy: the service works without it.
	std::unique_ptr<service_handle> service = manager->open(settings.service_name, service_access::change_config,
			error);

	// The null test comes first, so set_description() is never called without a handle. Either
	// failure leaves its reason in error, and the result is still SUCCEED.
	if (nullptr == service || SUCCEED != service->set_description(service_description, error))
		orv_print_stderr("service description update failed: %s", error.c_str());

	return SUCCEED;
}

// Both the command line and the message file name the completed path, so
// that the event viewer finds the message table in the same file that runs.
int add_event_source(service_platform& platform, const service_task_settings& settings,
		const std::string& executable)
{
	std::string error;

	// The source is registered under its own name, separate from the service name, with the
	// executable as its message file.
	if (SUCCEED != platform.add_event_source(settings.event_source, executable, error))
	{
		orv_print_stderr("unable to create registry key: %s", error.c_str());
		return FAIL;
	}

	orv_print_stderr("event source [%s] installed successfully", settings.event_source.c_str());

	return SUCCEED;
}

using service_action = int (service_handle::*)(std::string&);

// Opens the service for one action and runs it; the messages name the action.
int run_action(service_platform& platform, const service_task_settings& settings, service_access access,
		service_action action, const char* done, const char* verb)
{
	// Declared before the service handle and therefore destroyed after it, so the connection
	// outlasts the handle opened through it.
	std::unique_ptr<service_manager> manager = connect(platform);

	if (nullptr == manager)
		return FAIL;

	std::unique_ptr<service_handle> service = open_service(*manager, settings.service_name, access);

	if (nullptr == service)
		return FAIL;

	std::string error;

	// Calls whichever member function the caller passed. The inner parentheses are required
	// because a call binds tighter than the .* operator.
	if (SUCCEED != ((*service).*action)(error))
	{
		orv_print_stderr("ERROR: cannot %s service [%s]: %s", verb, settings.service_name.c_str(), error.c_str());
		return FAIL;
	}

	// Two word forms are passed because the messages differ: "started" gives "service [name]
	// started successfully", while "start" gives "cannot start service [name]".
	orv_print_stderr("service [%s] %s successfully", settings.service_name.c_str(), done);

	return SUCCEED;
}
}  // namespace

// Completes the program path once and hands the same string to both steps. The event source is
// added only after the service exists; if adding it fails, the result is FAIL and the created
// service stays in place.
int service_install(service_platform& platform, const service_task_settings& settings)
{
	const std::string executable = service_executable_path(platform.program_path());

	if (SUCCEED != create_service(platform, settings, executable))
		return FAIL;

	return add_event_source(platform, settings, executable);
}

int service_uninstall(service_platform& platform, const service_task_settings& settings)
{
	// The service goes first: if it cannot be removed, its event source is left registered as
	// well.
	if (SUCCEED != run_action(platform, settings, service_access::remove, &service_handle::remove, "uninstalled",
			"remove"))
	{
		return FAIL;
	}

	std::string error;

	// A failure here is only printed. The service is already gone by now, so the task still counts
	// as done.
	if (SUCCEED != platform.remove_event_source(settings.event_source, error))
	{
		orv_print_stderr("unable to uninstall event source [%s]: %s", settings.event_source.c_str(),
				error.c_str());
	}
	else
		orv_print_stderr("event source [%s] uninstalled successfully", settings.event_source.c_str());

	return SUCCEED;
}

int service_start(service_platform& platform, const service_task_settings& settings)
{
	return run_action(platform, settings, service_access::start, &service_handle::start, "started", "start");
}

int service_stop(service_platform& platform, const service_task_settings& settings)
{
	return run_action(platform, settings, service_access::stop, &service_handle::stop, "stopped", "stop");
}

// Maps a task number from the command line to its operation. Starting and stopping go through
// run_action() alone, while installing and uninstalling also handle the event source.
int service_operation(service_platform& platform, int task, const service_task_settings& settings)
{
	switch (task)
	{
		case AGENT_TASK_INSTALL_SERVICE:
			return service_install(platform, settings);
		case AGENT_TASK_UNINSTALL_SERVICE:
			return service_uninstall(platform, settings);
		case AGENT_TASK_START_SERVICE:
			return service_start(platform, settings);
		case AGENT_TASK_STOP_SERVICE:
			return service_stop(platform, settings);
		// A task that is not a service operation fails without a message.
		default:
			return FAIL;
	}
}
