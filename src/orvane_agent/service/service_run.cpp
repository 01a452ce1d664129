// The agent under the service control manager, apart from the system calls.
#include "service_run.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "agent_exit.h"
#include "agent_main.h"
#include "orvsys.h"

namespace
{
std::atomic<bool> stopped_by_control{false};

void stop_agent(service_status_reporter& reporter)
{
	free_agent_resources();
	stopped_by_control = true;
	reporter.ended(0);
}
}  // namespace

void service_run_agent(service_status_reporter& reporter, const std::function<void()>& prepare)
{
	agent_set_lifecycle_observer(&reporter);
	reporter.start_pending();
	prepare();
	agent_report_progress();
	agent_main_entry(0);

	// The run routine ends the process itself.
	for (;;)
		std::this_thread::sleep_for(std::chrono::hours(1));
}

void service_handle_control(service_status_reporter& reporter, service_control control)
{
	if (service_control::interrogate == control)
	{
		reporter.interrogate();
		return;
	}

	if (service_control::stop != control && service_control::shutdown != control)
		return;

	if (!reporter.begin_stop())
		return;

	// A thread that died on its own may already be ending the process; then
	// that path finishes the job and reports the end.
	if (!agent_claim_process_end())
		return;

	orv_set_running(false);

	// Reporting the stopped state from the handler itself would let the
	// process end before the handler's answer reaches the service manager.
	try
	{
		std::thread(stop_agent, std::ref(reporter)).detach();
	}
	catch (const std::system_error&)
	{
		stop_agent(reporter);
	}
}

void service_dispatcher_returned()
{
	if (stopped_by_control)
		agent_end_process();

	for (;;)
		std::this_thread::sleep_for(std::chrono::hours(1));
}
