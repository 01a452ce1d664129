// The collector thread: the processor statistics and every performance
// counter, sampled once a second.
#ifndef ORVANE_AGENT_COLLECTOR_H
#define ORVANE_AGENT_COLLECTOR_H

// The thread's body: it receives its orv_thread_args_t, which it owns, and
// returns its exit code.
unsigned collector_thread(void* args);

#endif
