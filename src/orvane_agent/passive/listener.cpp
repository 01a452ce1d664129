// The listener threads: each accepts passive checks on the shared listener
// into its own connection and answers one request per connection.
#include "listener.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <string>

#include "agent_exit.h"
#include "agent_threads.h"
#include "agent_tls.h"
#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "orvsys.h"

namespace
{
// Initial size of a thread's buffer for unsupported answers.
constexpr size_t reply_initial = 256;
// Every message written checks the log's size first; the loop's own check,
// which takes the log's lock and looks at the file, runs at most this often.
constexpr auto rotate_check_interval = std::chrono::seconds(1);
// A failed accept, where no connection was taken at all, pauses the thread
// this long so that a lasting socket failure does not spin.
constexpr unsigned accept_failure_pause_ms = 1000;
// Refused peers cost no waiting; instead at most this many refusal warnings
// are written per second by all listeners together, and the ones left out
// are counted in the next warning's window.
constexpr unsigned refusal_warnings_per_second = 10;

// Process-wide limit on refusal warnings, so that a flood of refused
// connections can fill neither the listeners' time nor the log.
class refusal_log_limit
{
public:
	// Whether this refusal is written; suppressed receives how many were left
	// out since the last one that was written.
	bool admit(unsigned long long& suppressed)
	{
		const auto now = std::chrono::steady_clock::now();
		std::lock_guard<std::mutex> guard(mutex_);

		if (now - window_start_ >= std::chrono::seconds(1))
		{
			window_start_ = now;
			written_ = 0;
		}

		if (refusal_warnings_per_second <= written_)
		{
			left_out_++;
			return false;
		}

		written_++;
		suppressed = left_out_;
		left_out_ = 0;
		return true;
	}

private:
	std::mutex mutex_;
	std::chrono::steady_clock::time_point window_start_{};
	unsigned written_ = 0;
	unsigned long long left_out_ = 0;
};

refusal_log_limit refusal_log;

orv_listener listener;

}  // namespace

const orv_listener& listener_sockets()
{
	return listener;
}

void listener_open_sockets(const agent_config& cfg)
{
	if (SUCCEED != orv_tcp_listen(listener, cfg.listen_ip.has_value() ? cfg.listen_ip->c_str() : nullptr,
			static_cast<unsigned short>(cfg.listen_port)))
	{
		orv_log(LOG_LEVEL_CRIT, "listener failed: %s", orv_net_error_text());
		agent_exit_failure();
	}

	// Every connection is accepted with Timeout as its time limit.
	orv_net_listen_set_timeout(listener, cfg.timeout);
}

unsigned listener_thread(void* raw)
{
	std::unique_ptr<orv_thread_args_t> args(static_cast<orv_thread_args_t*>(raw));

	if (nullptr == args || nullptr == args->args)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		agent_thread_start_failed();
		return 0;
	}

	orv_log(LOG_LEVEL_INFORMATION, "%s #%d started [%s #%d]", ORV_AGENT_PROGRAM_NAME, args->server_num,
			thread_kind_name(ORV_THREAD_LISTENER), args->process_num);

	const orv_listener& shared = *static_cast<const orv_listener*>(args->args);

	args.reset();

	if (!agent_tls_thread_start())
		return 0;

	const agent_config& cfg = agent_configuration();
	// The peer is checked against Server as soon as its address is known,
	// before any byte is read from it or written to it; an unset Server list
	// allows nobody, as an empty one does. A certificate's issuer and subject
	// must be the configured ones. The peer has Timeout from its accept to
	// deliver its request, whether it comes in one piece or a byte at a time.
	const orv_accept_rules rules{orv_tls_accept_set(), cfg.timeout,
			cfg.server.has_value() ? cfg.server->c_str() : "", orv_tls_check_peer_names, true};
	// This thread's own connection and buffers.
	orv_connection s;
	std::string reply;

	std::chrono::steady_clock::time_point next_rotate_check{};

	reply.reserve(reply_initial);

	while (orv_is_running())
	{
		if (const auto now = std::chrono::steady_clock::now(); now >= next_rotate_check)
		{
			orv_log_rotate_check();
			next_rotate_check = now + rotate_check_interval;
		}

		if (SUCCEED == orv_net_accept(shared, s, rules))
		{
			listener_process_request(s, reply);
			orv_net_unaccept(s);
			continue;
		}

		// A stopping agent ends the wait for connections: nothing failed.
		if (!orv_is_running())
			break;

		// The accept names the peer once it has taken a connection: a refused
		// or failed connection costs the listener no waiting.
		const bool taken = '\0' != orv_net_peer_text(s)[0];
		unsigned long long suppressed = 0;

		if (refusal_log.admit(suppressed))
		{
			if (0 != suppressed)
			{
				orv_log(LOG_LEVEL_WARNING, "%llu more incoming connections failed or were rejected and were"
						" not logged", suppressed);
			}

			orv_log(LOG_LEVEL_WARNING, "failed to accept an incoming connection: %s", orv_net_error_text());
		}

		if (!taken && orv_wake::ended == orv_sleep_alertable(accept_failure_pause_ms))
			break;
	}

	orv_tls_release();
	orv_set_running(false);

	return 0;
}
