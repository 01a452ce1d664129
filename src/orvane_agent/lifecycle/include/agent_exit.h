// The end of a running agent: its threads are ended, its resources released,
// the stop banner logged and the log closed, exactly once whoever asks first.
#ifndef ORVANE_AGENT_AGENT_EXIT_H
#define ORVANE_AGENT_AGENT_EXIT_H

#include <string>
#include <vector>

#include "orvsys.h"

// Who watches the agent start and stop: the service control manager when the
// agent runs as a service, nobody in a console. Set once before the agent
// starts; called from whichever thread starts, stops or ends the agent.
class agent_lifecycle_observer
{
public:
	virtual ~agent_lifecycle_observer() = default;

	// One step of the start or of the stop is done.
	virtual void progress() = 0;
	// The agent serves: listening, every thread started.
	virtual void ready() = 0;
	// The teardown begins.
	virtual void stopping() = 0;
	// The process is about to end: exit_code 0 after an orderly stop,
	// otherwise the code of the failure. Nothing is reported after it.
	virtual void ended(unsigned exit_code) = 0;
};

void agent_set_lifecycle_observer(agent_lifecycle_observer* observer);
void agent_report_progress();
void agent_report_ready();

// The code that the observer gets when the agent ends because it failed
// (a start-up failure, a thread that died): the exit status of a failed run.
constexpr unsigned ORV_AGENT_FAILURE_CODE = 1;

// The handles of the started threads in start order (a slot is empty for a
// thread that could not be started); empty before the threads start.
std::vector<orv_thread>& agent_thread_handles();

// The time that the end of the agent gives each of its threads to end, in
// seconds: the configured Timeout (its default until the configuration sets
// it).
void agent_set_thread_end_limit(int timeout_seconds);

// A resource of a concern above this one that the end releases once every
// thread has ended (after the metric table and the collector), in the order
// of registration; never when a thread is left running, which may still use
// it. Registered before the threads start.
void agent_release_at_end(void (*release)());

// Ends the threads (a bounded wait each), releases the metric table and the
// aliases, logs the stop banner and closes the log. Runs once: a later or
// concurrent caller waits until the first one has finished and returns.
void free_agent_resources();

// Whether free_agent_resources() has begun.
bool agent_teardown_started();

// Claims the end of the process: true for the first caller only, who then
// ends the process (with agent_end_process() or orv_on_exit()'s own steps).
bool agent_claim_process_end();

// Ends the process with status 0; static data is left alone when a thread
// did not stop in time and may still use it.
[[noreturn]] void agent_end_process();

// A worker thread's own start-up failed (its argument is missing, its TLS
// random generator cannot be seeded) after the caller has written why: marks
// the agent to end with status 1 and clears the running flag. The thread then
// returns from its body; the main routine, woken by its end, ends the others
// and the process (agent_exit_after_thread_failure()), so that no thread ends
// the process under the others' feet.
void agent_thread_start_failed();

// Whether agent_thread_start_failed() has been called.
bool agent_thread_start_failure();

// The main routine's end after a worker thread's start-up failure: ends the
// threads (a bounded wait each) and ends the process with status 1, leaving
// static data alone when a thread did not stop in time. Only the first
// caller to claim the end of the process does so; any other caller waits
// for the process to end.
[[noreturn]] void agent_exit_after_thread_failure();

// A start-up step that failed before any thread runs: logs message at
// critical level and ends the process with status 1.
[[noreturn]] void agent_exit_critical(const std::string& message);

// Ends the process with status 1 after a failure that has been reported
// already; the observer learns of it first. Only the first caller to claim
// the end of the process does so; any other caller waits for its end.
[[noreturn]] void agent_exit_failure();

// The agent ends because something failed although the exit status stays 0
// (a thread that died): the observer gets the failure code.
void agent_note_failure();

// Logs "orv_on_exit() called", runs free_agent_resources() and ends the
// process with status 0. Only the first caller to claim the end of the
// process does so; any other caller waits for the process to end.
[[noreturn]] void orv_on_exit();

#endif
