// The active-checks thread, one per active server: fetches the server's list
// of checks, runs them and sends their values.
#ifndef ORVANE_AGENT_ACTIVE_CHECKS_THREAD_H
#define ORVANE_AGENT_ACTIVE_CHECKS_THREAD_H

// The thread's body: it receives its orv_thread_args_t, which it owns, and
// returns its exit code.
unsigned active_checks_thread(void* args);

#endif
