// The run routine.
#include "agent_main.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "active_checks_thread.h"
#include "agent_buffer_file.h"
#include "agent_config.h"
#include "agent_exit.h"
#include "agent_lists.h"
#include "agent_threads.h"
#include "agent_tls.h"
#include "agent_version.h"
#include "collector.h"
#include "command_line.h"
#include "listener.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvperf.h"
#include "orvsysinfo.h"
#include "orvsys.h"
#include "stop_signals.h"

namespace
{
// How often the main routine looks for a stop request while no thread ends.
constexpr unsigned stop_poll_ms = 1000;
// The code that the unexpected-end message gives for a wait that failed.
constexpr unsigned long wait_failed_code = 0xFFFFFFFFUL;

void log_start_banner(const agent_config& cfg)
{
	orv_log(LOG_LEVEL_INFORMATION, "Starting Orvane Agent [%s]. Orvane %s (revision %s).",
			cfg.hostname.value_or("").c_str(), ORV_AGENT_VERSION, ORV_AGENT_REVISION);
	orv_log(LOG_LEVEL_INFORMATION, "**** Enabled features ****");
	orv_log(LOG_LEVEL_INFORMATION, "IPv6 support:          YES");
	orv_log(LOG_LEVEL_INFORMATION, "TLS support:           YES");
	orv_log(LOG_LEVEL_INFORMATION, "**************************");
	orv_log(LOG_LEVEL_INFORMATION, "using configuration file: %s", cfg.config_file.c_str());
}

// The thread takes over args when it starts; otherwise they go here.
void start_agent_thread(orv_thread_entry_t entry, std::unique_ptr<orv_thread_args_t> args, orv_thread& slot)
{
	args->entry = entry;
	orv_start_thread(entry, args.get(), slot);

	if (nullptr != slot)
		args.release();
}

void start_threads(agent_config& cfg, std::vector<orv_thread>& handles)
{
	std::size_t next_server = 0;

	for (int server_num = 1; server_num <= static_cast<int>(handles.size()); server_num++)
	{
		auto args = std::make_unique<orv_thread_args_t>();
		orv_thread_entry_t entry = nullptr;

		if (SUCCEED != thread_kind_by_number(server_num, cfg.start_agents, cfg.active_servers.size(),
				args->thread_kind, args->process_num))
		{
			ORV_THIS_SHOULD_NEVER_HAPPEN;
			agent_exit_failure();
		}

		args->server_num = server_num;
		args->args = nullptr;

		switch (args->thread_kind)
		{
			case ORV_THREAD_COLLECTOR:
				entry = collector_thread;
				break;
			case ORV_THREAD_LISTENER:
				entry = listener_thread;
				args->args = &listener_sockets();
				break;
			case ORV_THREAD_ACTIVE_CHECKS:
				entry = active_checks_thread;
				args->args = &cfg.active_servers[next_server++];
				break;
		}

		start_agent_thread(entry, std::move(args), handles[server_num - 1]);
	}
}

// Waits until a thread ends or a stop is requested. Returns the wait's result
// and the index of the ended thread.
int wait_for_threads(const std::vector<orv_thread>& handles, std::size_t& index)
{
	std::string error;
	int rc;

	do
	{
		if (stop_signal_received())
			return TIMEOUT_ERROR;

		rc = orv_thread_wait_any(handles, stop_poll_ms, index, error);
	}
	while (TIMEOUT_ERROR == rc);

	return rc;
}
}  // namespace

int agent_main_entry(int flags)
{
	agent_config& cfg = agent_configuration();

	if (0 != (flags & AGENT_FLAG_FOREGROUND))
	{
		std::printf("Starting Orvane Agent [%s]. Orvane %s (revision %s).\nPress Ctrl+C to exit.\n\n",
				cfg.hostname.value_or("").c_str(), ORV_AGENT_VERSION, ORV_AGENT_REVISION);
		std::fflush(stdout);
	}

	if (std::string error; SUCCEED != orv_log_open(cfg.log_type_number, cfg.debug_level,
			cfg.log_file.has_value() ? cfg.log_file->c_str() : nullptr, cfg.log_file_size, error))
	{
		orv_print_stderr("%s", error.c_str());
		agent_exit_failure();
	}

	log_start_banner(cfg);
	agent_report_progress();

	if (0 != cfg.start_agents)
		listener_open_sockets(cfg);

	agent_report_progress();

	// Once for every thread, before any of them can answer a peer.
	agent_tls_load(cfg);
	agent_report_progress();

	init_collector_data();
	if (std::string error; SUCCEED != perf_collector_create_lock(error))
		agent_exit_critical(error);

	init_perf_collector();
	agent_report_progress();

	load_perf_counters(cfg);
	agent_buffer_file_open(cfg);
	agent_report_progress();
	free_raw_lists(cfg);

	const int thread_count = agent_thread_count(cfg.start_agents, cfg.active_servers.size());

	if (ORV_MAX_AGENT_THREADS < thread_count)
	{
		orv_log(LOG_LEVEL_CRIT, "Too many agent threads. Please reduce the StartAgents configuration parameter or"
				" the number of active servers in ServerActive configuration parameter.");
		agent_exit_failure();
	}

	std::vector<orv_thread>& handles = agent_thread_handles();

	handles.assign(static_cast<std::size_t>(thread_count), nullptr);

	// The handlers only record the request, so they are safe before the
	// threads exist: a stop asked for during the start is then carried out
	// in full instead of ending the process in the middle of it.
	install_stop_handlers(0 != (flags & AGENT_FLAG_FOREGROUND) ? agent_run_mode::console : agent_run_mode::service);
	orv_log(LOG_LEVEL_INFORMATION, "%s #0 started [%s]", ORV_AGENT_PROGRAM_NAME, ORV_MAIN_PROCESS_NAME);

	start_threads(cfg, handles);
	agent_run_until_stopped();
}

void agent_run_until_stopped()
{
	// Wait on a copy: teardown empties the slots of the original. It is
	// taken before the agent says it serves, so that nothing that reacts to
	// that (the service manager's next control) meets it half made.
	const std::vector<orv_thread> watched = agent_thread_handles();

	// Listening and every thread started: only now does the agent serve.
	agent_report_ready();
	std::size_t index = 0;
	const int rc = wait_for_threads(watched, index);

	// A thread that could not start has said why; its end is the agent's.
	if (agent_thread_start_failure())
		agent_exit_after_thread_failure();

	if (stop_signal_received())
	{
		orv_log(LOG_LEVEL_INFORMATION, "Got signal. Exiting ...");
		orv_on_exit();
	}

	if (orv_is_running())
	{
		orv_log(LOG_LEVEL_CRIT, "One thread has terminated unexpectedly (code:%lu). Exiting ...",
				SUCCEED == rc ? static_cast<unsigned long>(index) : wait_failed_code);
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		agent_note_failure();
		orv_set_running(false);
		orv_sleep_alertable(1000);
		orv_on_exit();
	}

	// Someone else is stopping the agent and will end the process; give it
	// time. Should it not, nothing impossible has happened while its teardown
	// is still under way, so only then is this an internal error.
	orv_sleep_alertable(static_cast<unsigned>(agent_configuration().timeout) * 1000);

	if (!agent_teardown_started())
		ORV_THIS_SHOULD_NEVER_HAPPEN;

	orv_on_exit();
}
