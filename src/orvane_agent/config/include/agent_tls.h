// The agent's TLS credentials: loaded and checked once by the main routine
// before any thread that uses them starts, then taken over by each listener
// and active-checks thread with a random generator of its own.
#ifndef ORVANE_AGENT_AGENT_TLS_H
#define ORVANE_AGENT_AGENT_TLS_H

#include "agent_config.h"

// Loads the configured TLS files when a listener or an encrypted connection
// to an active server will use them. A file that cannot be used is logged at
// critical level with the loader's message, and the program ends with
// status 1 before any thread has started.
void agent_tls_load(const agent_config& cfg);

// In a listener or active-checks thread: makes the loaded credentials the
// thread's own. A random generator that cannot be seeded is logged at
// critical level with the library's message and ends the agent with status 1
// (agent_thread_start_failed()); the thread must then return at once.
bool agent_tls_thread_start();

#endif
