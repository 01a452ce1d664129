// The run routine of the agent: opens the log, starts the threads, waits,
// and stops.
#ifndef ORVANE_AGENT_AGENT_MAIN_H
#define ORVANE_AGENT_AGENT_MAIN_H

// flags: the task flags (AGENT_FLAG_FOREGROUND prints the start banner on
// standard output). Returns only if the process was not ended on the way.
int agent_main_entry(int flags);

// The run routine once its threads are started (agent_thread_handles()):
// reports that the agent serves, waits until one thread ends or a stop is
// requested, then ends the agent and the process.
[[noreturn]] void agent_run_until_stopped();

#endif
