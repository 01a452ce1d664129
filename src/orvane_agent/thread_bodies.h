// The bodies of the agent's worker threads. Each receives its
// orv_thread_args_t, which it owns, and returns its exit code.
#ifndef ORVANE_AGENT_THREAD_BODIES_H
#define ORVANE_AGENT_THREAD_BODIES_H

unsigned collector_thread(void* args);
unsigned listener_thread(void* args);
unsigned active_checks_thread(void* args);

#endif
