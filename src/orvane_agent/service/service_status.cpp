// The service states and their order.
#include "service_status.h"

namespace
{
bool pending(service_state state)
{
	return service_state::start_pending == state || service_state::stop_pending == state;
}
}  // namespace

void service_status_reporter::report_locked()
{
	reported_ = true;
	sink_.report(current_);
}

void service_status_reporter::start_pending()
{
	std::lock_guard<std::mutex> guard(lock_);

	if (reported_)
		return;

	current_ = {service_state::start_pending, false, 0, 1, ORV_SERVICE_START_WAIT_HINT_MS};
	report_locked();
}

bool service_status_reporter::begin_stop()
{
	std::lock_guard<std::mutex> guard(lock_);

	if (service_state::running != current_.state)
		return false;

	current_ = {service_state::stop_pending, false, 0, 1, ORV_SERVICE_STOP_WAIT_HINT_MS};
	report_locked();

	return true;
}

void service_status_reporter::stopping()
{
	begin_stop();
}

void service_status_reporter::interrogate()
{
	std::lock_guard<std::mutex> guard(lock_);

	if (reported_ && service_state::stopped != current_.state)
		report_locked();
}

void service_status_reporter::progress()
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!reported_ || !pending(current_.state))
		return;

	current_.check_point++;
	report_locked();
}

void service_status_reporter::ready()
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!reported_ || service_state::start_pending != current_.state)
		return;

	current_ = {service_state::running, true, 0, 0, 0};
	report_locked();
}

void service_status_reporter::ended(unsigned exit_code)
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!reported_ || service_state::stopped == current_.state)
		return;

	current_ = {service_state::stopped, false, exit_code, 0, 0};
	report_locked();
}
