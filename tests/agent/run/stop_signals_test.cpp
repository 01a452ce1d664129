// The console events against a console that follows the system's rules: the
// handlers are called last registered first until one returns TRUE; when
// none does, the default handler runs, which ends a console process on every
// event but leaves a service process running on log-off and shut-down; a
// handler that returns TRUE for close, log-off or shut-down gets the process
// ended by the system right after.
#include <gtest/gtest.h>

#include <string>

#include "stop_signals.h"

namespace
{
// What became of the process after one event.
enum class outcome
{
	keeps_running,          // nothing stops: the event is ignored
	agent_stops,            // the agent stops itself, the process goes on meanwhile
	agent_stops_then_ends,  // stopping, and the system ends the process right away
	agent_stops_held,       // stopping, and the handler holds the system off until the agent ended
	system_ends_process     // the default handler ends the process, no stop at all
};

class fake_console
{
public:
	explicit fake_console(agent_run_mode mode) : mode(mode) {}

	outcome send(console_signal signal) const
	{
		const console_signal_response response = respond_to_console_signal(signal, mode);
		const bool ending_event = console_signal::close == signal || console_signal::logoff == signal ||
				console_signal::shutdown == signal;

		if (!response.handled)
		{
			// Nobody handled it: the default handler.
			EXPECT_FALSE(response.hold) << "a handler that passes the event on returns at once";

			if (agent_run_mode::service == mode && (console_signal::logoff == signal ||
					console_signal::shutdown == signal))
			{
				return response.stop_agent ? outcome::agent_stops : outcome::keeps_running;
			}

			return response.stop_agent ? outcome::agent_stops_then_ends : outcome::system_ends_process;
		}

		if (!response.stop_agent)
			return ending_event ? outcome::system_ends_process : outcome::keeps_running;

		if (ending_event)
			return response.hold ? outcome::agent_stops_held : outcome::agent_stops_then_ends;

		return outcome::agent_stops;
	}

private:
	agent_run_mode mode;
};

struct signal_case
{
	const char* name;
	agent_run_mode mode;
	console_signal signal;
	outcome expected;
};

class console_signals : public ::testing::TestWithParam<signal_case>
{
};

TEST_P(console_signals, follow_the_run_mode)
{
	const signal_case& c = GetParam();

	EXPECT_EQ(c.expected, fake_console(c.mode).send(c.signal));
}

constexpr signal_case signal_cases[] = {
	{"console_ctrl_c", agent_run_mode::console, console_signal::interrupt, outcome::agent_stops},
	{"console_ctrl_break", agent_run_mode::console, console_signal::break_key, outcome::agent_stops},
	{"console_close", agent_run_mode::console, console_signal::close, outcome::agent_stops_held},
	{"console_logoff", agent_run_mode::console, console_signal::logoff, outcome::agent_stops_held},
	{"console_shutdown", agent_run_mode::console, console_signal::shutdown, outcome::agent_stops_held},
	{"console_other", agent_run_mode::console, console_signal::other, outcome::system_ends_process},
	// Any user's log-off reaches the service: it must not stop it.
	{"service_logoff", agent_run_mode::service, console_signal::logoff, outcome::keeps_running},
	// The service stops at shut-down through its control handler instead.
	{"service_shutdown", agent_run_mode::service, console_signal::shutdown, outcome::keeps_running},
	{"service_ctrl_c", agent_run_mode::service, console_signal::interrupt, outcome::agent_stops},
	{"service_close", agent_run_mode::service, console_signal::close, outcome::agent_stops_held},
};

INSTANTIATE_TEST_SUITE_P(cases, console_signals, ::testing::ValuesIn(signal_cases),
		[](const ::testing::TestParamInfo<signal_case>& info) { return std::string(info.param.name); });
}  // namespace
