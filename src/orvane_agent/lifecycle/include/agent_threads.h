// The agent's worker threads: their kinds, the argument record each one
// receives, and the order in which the main routine starts them.
#ifndef ORVANE_AGENT_AGENT_THREADS_H
#define ORVANE_AGENT_AGENT_THREADS_H

#include <cstddef>

#include "orvsys.h"

// Thread kinds.
constexpr unsigned char ORV_THREAD_COLLECTOR = 1, ORV_THREAD_LISTENER = 2, ORV_THREAD_ACTIVE_CHECKS = 3;

// The program kind and the main thread as named in start-up lines.
constexpr const char* ORV_AGENT_PROGRAM_NAME = "agent";
constexpr const char* ORV_MAIN_PROCESS_NAME = "main process";

// The most threads the agent may run: one wait watches them all.
constexpr int ORV_MAX_AGENT_THREADS = static_cast<int>(ORV_WAIT_MAX_THREADS);

// "collector", "listener", "active checks"; "unknown" for anything else.
const char* thread_kind_name(unsigned char kind);

// One per thread: made by the main routine and handed over to the thread,
// which owns it from then on.
struct orv_thread_args_t
{
	int server_num;          // 1-based position in the start order over all kinds
	int process_num;         // 1-based position within its kind
	unsigned char thread_kind;
	const void* args;        // listener: the listener; active checks: its active_server
	orv_thread_entry_t entry;
};

// Kind and process number of the thread at server_num (1-based) when
// start_agents listeners and server_count active-checks threads follow the
// collector. FAIL for 0 and for numbers past the last thread.
int thread_kind_by_number(int server_num, int start_agents, std::size_t server_count, unsigned char& kind,
		int& process_num);

// Number of threads the agent starts: one collector, the listeners and one
// per active server.
int agent_thread_count(int start_agents, std::size_t server_count);

#endif
