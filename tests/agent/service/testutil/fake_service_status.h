// A service control manager that records every status report of the service
// and checks each against the manager's rules: the first report is start
// pending; a pending state has a check point from 1 and a wait hint, and the
// next report comes before that hint has passed with a higher check point
// or a new state; nothing is accepted while the start is pending; states
// only move forward; check point and wait hint are 0 outside a pending
// state; stopped comes once, after a failure with its code, and nothing
// after it. Running may be checked further by a probe (the listener is open).
#ifndef ORVANE_TESTS_AGENT_FAKE_SERVICE_STATUS_H
#define ORVANE_TESTS_AGENT_FAKE_SERVICE_STATUS_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service_status.h"

class fake_service_manager : public service_status_sink
{
public:
	// Called at the running report; false is a breach (the service does not
	// serve yet).
	std::function<bool()> running_probe;
	// When set, the transcript is written there at every report: a
	// service process may end right after it reported stopped.
	std::string transcript_file;

	void report(const service_status_report& status) override;

	// Waits until a report of state has come, at most limit.
	bool wait_for(service_state state, std::chrono::milliseconds limit);

	std::vector<service_status_report> reports();
	std::vector<std::string> breaches();

	// One line per report ("start_pending cp=1 hint=2000 accepts=0 exit=0")
	// and one per breach ("breach: ...").
	std::string transcript();

private:
	std::string transcript_locked() const;
	void check_locked(const service_status_report& status, std::chrono::steady_clock::time_point now);

	std::mutex lock_;
	std::condition_variable changed_;
	std::vector<service_status_report> reports_;
	std::vector<std::chrono::steady_clock::time_point> times_;
	std::vector<std::string> breaches_;
};

const char* service_state_name(service_state state);

#endif
