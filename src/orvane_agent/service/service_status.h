// The states that the agent reports to the service control manager while it
// runs as a service, kept to the manager's rules:
// - a pending state (start or stop) carries a wait hint and a check point
//   from 1 up; before the hint has passed the service reports again with a
//   higher check point or a new state, or the manager takes it for hung;
// - no control is accepted while the start is pending: stop and shut-down
//   are accepted once the service runs;
// - running is reported only once the agent serves;
// - stopped is reported exactly once, with the exit code of a failure, and
//   nothing after it: the process may be ended at any moment from then on.
#ifndef ORVANE_AGENT_SERVICE_STATUS_H
#define ORVANE_AGENT_SERVICE_STATUS_H

#include <mutex>

#include "agent_exit.h"

enum class service_state
{
	start_pending,
	running,
	stop_pending,
	stopped
};

// One status report, in the product's terms; the Windows code turns it into
// the system's record (a failure becomes a service-specific error with
// exit_code as its code).
struct service_status_report
{
	service_state state = service_state::start_pending;
	bool accepts_stop = false;  // the stop and shut-down controls
	unsigned exit_code = 0;     // 0, or the code of the failure that ended the service
	unsigned check_point = 0;
	unsigned wait_hint_ms = 0;
};

// Where the reports go: the service control manager, or a fake.
class service_status_sink
{
public:
	virtual ~service_status_sink() = default;
	virtual void report(const service_status_report& status) = 0;
};

constexpr unsigned ORV_SERVICE_START_WAIT_HINT_MS = 2000;
constexpr unsigned ORV_SERVICE_STOP_WAIT_HINT_MS = 4000;

// The status of the one service of the process. The agent's start and stop
// steps report progress through it (agent_lifecycle_observer); calls may
// come from any thread.
class service_status_reporter : public agent_lifecycle_observer
{
public:
	explicit service_status_reporter(service_status_sink& sink) : sink_(sink) {}

	// The first report: start pending.
	void start_pending();

	// A stop or shut-down control: stop pending, once, while running. True
	// for the call that began the stop.
	bool begin_stop();

	// The last known status again, unless the service has stopped.
	void interrogate();

	void progress() override;
	void ready() override;
	void stopping() override;
	void ended(unsigned exit_code) override;

private:
	void report_locked();

	std::mutex lock_;
	service_status_sink& sink_;
	service_status_report current_;
	bool reported_ = false;
};

#endif
