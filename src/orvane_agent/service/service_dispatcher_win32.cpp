// The agent under the service control manager: the dispatcher in the main
// thread, the service entry point in the service thread and the control
// handler. What they do apart from the system calls is in service_run.
#include "service_dispatcher.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"
#include "service.h"
#include "service_run.h"

namespace
{
// Reports go to the status handle that registering the control handler
// gave; a control that comes at once waits until the handle is stored.
class scm_status_sink : public service_status_sink
{
public:
	void set_handle(SERVICE_STATUS_HANDLE handle)
	{
		std::lock_guard<std::mutex> guard(lock_);
		handle_ = handle;
	}

	void report(const service_status_report& report) override
	{
		SERVICE_STATUS status{};

		// Every field is set on every report: the manager takes the record
		// as a whole.
		status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
		status.dwCurrentState = state_code(report.state);
		// Nothing is accepted while the start is pending: a control then
		// would reach an agent that is not there yet.
		status.dwControlsAccepted = report.accepts_stop ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
		// A failure of our own is a service-specific error: the manager
		// then shows and logs dwServiceSpecificExitCode.
		status.dwWin32ExitCode = 0 == report.exit_code ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
		status.dwServiceSpecificExitCode = report.exit_code;
		// Check point and wait hint mean something only while a state is
		// pending, and are 0 otherwise.
		status.dwCheckPoint = report.check_point;
		status.dwWaitHint = report.wait_hint_ms;

		std::lock_guard<std::mutex> guard(lock_);

		// After the stopped report the process may be ended at any moment;
		// the reporter sends nothing after it. A report that fails (FALSE)
		// has no one to go to: the manager is the only reader.
		SetServiceStatus(handle_, &status);
	}

private:
	static DWORD state_code(service_state state)
	{
		switch (state)
		{
			case service_state::start_pending:
				return SERVICE_START_PENDING;
			case service_state::running:
				return SERVICE_RUNNING;
			case service_state::stop_pending:
				return SERVICE_STOP_PENDING;
			default:
				return SERVICE_STOPPED;
		}
	}

	std::mutex lock_;
	SERVICE_STATUS_HANDLE handle_ = nullptr;
};

scm_status_sink status_sink;
service_status_reporter reporter(status_sink);
// Set by the main thread before the dispatcher starts the service thread.
const std::function<void()>* prepare_agent = nullptr;

service_control control_of(DWORD control)
{
	switch (control)
	{
		case SERVICE_CONTROL_STOP:
			return service_control::stop;
		case SERVICE_CONTROL_SHUTDOWN:
			return service_control::shutdown;
		case SERVICE_CONTROL_INTERROGATE:
			return service_control::interrogate;
		default:
			return service_control::other;
	}
}

// Runs in the dispatcher's thread and must answer quickly: the stop itself
// goes on in a thread of its own.
void WINAPI control_handler(DWORD control)
{
	service_handle_control(reporter, control_of(control));
}

void WINAPI service_entry(DWORD argc, LPWSTR* argv)
{
	// The first argument is the name under which the manager started the
	// service.
	const std::wstring name = 0 < argc && nullptr != argv && nullptr != argv[0] ? std::wstring(argv[0]) :
			orv_utf8_to_wide(agent_service_name_settings().service_name);
	// First thing in the service thread: the handle that every status report
	// needs; start pending follows at once.
	const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerW(name.c_str(), control_handler);

	if (nullptr == handle)
	{
		// Without a status handle the service can report nothing, not even
		// its end: do not leave the manager waiting for it.
		orv_print_stderr("RegisterServiceCtrlHandler() failed: %s", orv_system_error_text(GetLastError()));
		std::exit(EXIT_FAILURE);
	}

	status_sink.set_handle(handle);
	service_run_agent(reporter, *prepare_agent);
}
}  // namespace

int run_service_dispatcher(const std::function<void()>& prepare)
{
	prepare_agent = &prepare;

	std::wstring name = orv_utf8_to_wide(agent_service_name_settings().service_name);
	SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_entry}, {nullptr, nullptr}};

	// Returns once every service of the process has reported stopped; fails
	// at once with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT in a program that
	// the service manager did not start.
	if (0 == StartServiceCtrlDispatcherW(table))
	{
		const DWORD code = GetLastError();

		// Not a service: the configuration is still checked first, as for
		// any other task, and its errors end the program.
		prepare();

		if (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT == code)
		{
			orv_print_stderr("use foreground option to run Orvane agent as console application");
			return SUCCEED;
		}

		orv_print_stderr("StartServiceCtrlDispatcher() failed: %s", orv_system_error_text(code));
		return FAIL;
	}

	// Every service of the process has reported stopped.
	service_dispatcher_returned();
}
