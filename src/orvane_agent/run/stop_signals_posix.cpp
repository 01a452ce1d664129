// Interrupt and termination signals.
#include "stop_signals.h"

#include <signal.h>

namespace
{
void on_stop_signal(int)
{
	note_stop_signal();
}
}  // namespace

void install_stop_handlers(agent_run_mode)
{
	struct sigaction action = {};

	action.sa_handler = on_stop_signal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;

	sigaction(SIGINT, &action, nullptr);
	sigaction(SIGTERM, &action, nullptr);
}
