// The agent under the service control manager: the dispatcher in the main
// thread, the service entry point in the service thread and the control
// handler that stops the agent.
#include "service/service_dispatcher.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "agent_exit.h"
#include "agent_main.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"
#include "service.h"

namespace
{
constexpr DWORD start_wait_hint_ms = 2000;
constexpr DWORD stop_wait_hint_ms = 4000;

// The status is reported from the service thread (start) and the dispatcher
// thread (stop); once the stop has begun, the start no longer reports.
std::mutex status_lock;
SERVICE_STATUS_HANDLE status_handle = nullptr;
bool stopping = false;

SERVICE_STATUS prepared_status(DWORD state, DWORD wait_hint)
{
	SERVICE_STATUS status{};

	status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
	status.dwCurrentState = state;
	status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
	status.dwWin32ExitCode = 0;
	status.dwServiceSpecificExitCode = 0;
	status.dwCheckPoint = 0;
	status.dwWaitHint = wait_hint;

	return status;
}

void report_status_locked(DWORD state, DWORD wait_hint)
{
	SERVICE_STATUS status = prepared_status(state, wait_hint);

	SetServiceStatus(status_handle, &status);
}

// Start pending and running, unless a stop came first.
void report_start_state(DWORD state, DWORD wait_hint)
{
	std::lock_guard<std::mutex> guard(status_lock);

	if (!stopping)
		report_status_locked(state, wait_hint);
}

// Ends the agent and reports the service stopped; the dispatcher then
// returns in the main thread, which ends the process.
void stop_service()
{
	free_agent_resources();

	std::lock_guard<std::mutex> guard(status_lock);

	report_status_locked(SERVICE_STOPPED, 0);
}

void WINAPI control_handler(DWORD control)
{
	if (SERVICE_CONTROL_STOP != control && SERVICE_CONTROL_SHUTDOWN != control)
	{
		std::lock_guard<std::mutex> guard(status_lock);

		if (!stopping)
			report_status_locked(SERVICE_RUNNING, 0);

		return;
	}

	{
		std::lock_guard<std::mutex> guard(status_lock);

		if (stopping)
			return;

		stopping = true;
		report_status_locked(SERVICE_STOP_PENDING, stop_wait_hint_ms);
	}

	// A thread that died on its own may already be ending the process; then
	// that path finishes the job and the service simply goes away.
	if (!agent_claim_process_end())
		return;

	orv_set_running(false);

	// The stop goes on in a thread of its own so that this handler answers
	// the control at once: reporting the stopped state from here would let
	// the process end before the answer reaches the service manager.
	try
	{
		std::thread(stop_service).detach();
	}
	catch (const std::system_error&)
	{
		stop_service();
	}
}

void WINAPI service_entry(DWORD, LPWSTR*)
{
	const std::wstring name = orv_utf8_to_wide(agent_service_name_settings().service_name);

	SERVICE_STATUS_HANDLE handle;

	{
		// A control that comes at once waits until the handle is stored.
		std::lock_guard<std::mutex> guard(status_lock);

		handle = status_handle = RegisterServiceCtrlHandlerW(name.c_str(), control_handler);
	}

	if (nullptr == handle)
	{
		// Without a status handle the service can report nothing, not even
		// its end: do not leave the manager waiting for it.
		orv_print_stderr("RegisterServiceCtrlHandler() failed: %s", orv_system_error_text(GetLastError()));
		std::exit(EXIT_FAILURE);
	}

	report_start_state(SERVICE_START_PENDING, start_wait_hint_ms);
	report_start_state(SERVICE_RUNNING, 0);

	agent_main_entry(0);
}
}  // namespace

int run_service_dispatcher()
{
	std::wstring name = orv_utf8_to_wide(agent_service_name_settings().service_name);
	SERVICE_TABLE_ENTRYW table[] = {{name.data(), service_entry}, {nullptr, nullptr}};

	if (0 == StartServiceCtrlDispatcherW(table))
	{
		const DWORD code = GetLastError();

		if (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT == code)
		{
			orv_print_stderr("use foreground option to run Orvane agent as console application");
			return SUCCEED;
		}

		orv_print_stderr("StartServiceCtrlDispatcher() failed: %s", orv_system_error_text(code));
		return FAIL;
	}

	// The control handler has stopped the agent and reported it.
	agent_end_process();
}
