// The active-checks thread of one active server: once a second it offers its
// buffer for sending, asks for the list when the refresh is due, and runs the
// items that are due; otherwise it sleeps, alertably, for a second.

#include <memory>
#include <string>

#include "active_checks.h"
#include "active_checks_thread.h"
#include "active_server_list.h"
#include "agent_buffer_file.h"
#include "agent_config.h"
#include "agent_threads.h"
#include "agent_tls.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "orvsys.h"

namespace
{
// Retry time of a list request that failed, and the wait when no item can run.
constexpr int64_t retry_seconds = 60;
}  // namespace

void run_active_checks(active_checks_state& st, const char* host, unsigned short port)
{
	const active_checks_settings& settings = st.settings;
	// Items wait while the persistent half of the buffer is full.
	const int persistent_limit = st.buffer->capacity() / 2;
	int64_t nextcheck = 0;
	int64_t nextrefresh = 0;
	int64_t nextsend = 0;
	int64_t lastcheck = 0;

	while (orv_is_running())
	{
		orv_log_rotate_check();

		const int64_t now = settings.now();

		if (now >= nextsend)
		{
			st.buffer->send_buffer(host, port);
			nextsend = settings.now() + 1;
		}

		if (now >= nextrefresh)
		{
			const int rc = refresh_active_checks(st, host, port);

			if (SUCCEED != rc && !st.have_list)
				use_stored_check_list(st, host, port);

			nextrefresh = settings.now() + (SUCCEED != rc ? retry_seconds : settings.refresh_active_checks);
		}

		if (now >= nextcheck && st.buffer->pcount() < persistent_limit)
		{
			process_active_checks(st, host, port);

			// The buffer must be sent before anything else is checked.
			if (st.buffer->pcount() >= persistent_limit)
				continue;

			const int64_t min = get_min_nextcheck(st);

			nextcheck = FAIL == min ? settings.now() + retry_seconds : min;
		}
		else
		{
			if (const int64_t delta = now - lastcheck; 0 > delta)
			{
				orv_log(LOG_LEVEL_WARNING, "the system time has been pushed back, adjusting active check schedule");
				shift_active_schedule(st, delta);
				nextcheck += delta;
				nextsend += delta;
				nextrefresh += delta;
			}

			if (orv_wake::ended == orv_sleep_alertable(1000))
				break;
		}

		lastcheck = now;
	}
}

unsigned active_checks_thread(void* raw)
{
	std::unique_ptr<orv_thread_args_t> args(static_cast<orv_thread_args_t*>(raw));
	const auto* server = static_cast<const active_server*>(args->args);

	orv_log(LOG_LEVEL_INFORMATION, "%s #%d started [%s #%d]", ORV_AGENT_PROGRAM_NAME, args->server_num,
			thread_kind_name(ORV_THREAD_ACTIVE_CHECKS), args->process_num);

	// Start-up always names the server; without one there is nothing to do.
	if (nullptr == server)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		orv_set_running(false);
		return 0;
	}

	const std::string host = server->host;
	const unsigned short port = server->port;

	args.reset();

	// The credentials were loaded once before the threads started.
	if (ORV_CONNECTION_UNENCRYPTED != orv_tls_connect_kind())
	{
		if (!agent_tls_thread_start())
			return 0;

		if (std::string warning = orv_tls_unchecked_peer_warning(); !warning.empty())
			orv_log(LOG_LEVEL_WARNING, "%s", warning.c_str());
	}

	active_checks_settings settings = active_settings_from_config(agent_configuration());

	settings.store = agent_buffer_file();

	active_checks_state st(std::move(settings));

	init_active_metrics(st);
	load_stored_positions(st, host.c_str(), port);
	run_active_checks(st, host.c_str(), port);
	free_active_metrics(st);
	orv_tls_release();

	// A thread that leaves its loop stops the agent.
	orv_set_running(false);

	return 0;
}
