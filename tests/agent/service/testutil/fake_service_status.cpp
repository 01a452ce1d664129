#include "fake_service_status.h"

#include <fstream>
#include <sstream>

namespace
{
bool pending(service_state state)
{
	return service_state::start_pending == state || service_state::stop_pending == state;
}

std::string line_of(const service_status_report& r)
{
	return std::string(service_state_name(r.state)) + " cp=" + std::to_string(r.check_point) + " hint=" +
			std::to_string(r.wait_hint_ms) + " accepts=" + (r.accepts_stop ? "1" : "0") + " exit=" +
			std::to_string(r.exit_code) + "\n";
}

int rank(service_state state)
{
	return static_cast<int>(state);
}
}  // namespace

const char* service_state_name(service_state state)
{
	switch (state)
	{
		case service_state::start_pending:
			return "start_pending";
		case service_state::running:
			return "running";
		case service_state::stop_pending:
			return "stop_pending";
		default:
			return "stopped";
	}
}

void fake_service_manager::check_locked(const service_status_report& status,
		std::chrono::steady_clock::time_point now)
{
	const std::string name = service_state_name(status.state);
	auto breach = [this, &name](const std::string& what) { breaches_.push_back(name + ": " + what); };

	if (reports_.empty())
	{
		if (service_state::start_pending != status.state)
			breach("the first report is not start pending");
	}
	else
	{
		const service_status_report& last = reports_.back();
		const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - times_.back()).count();

		if (service_state::stopped == last.state)
			breach("reported after stopped");

		if (rank(status.state) < rank(last.state))
			breach(std::string("goes back from ") + service_state_name(last.state));

		if (pending(last.state))
		{
			if (since >= static_cast<long long>(last.wait_hint_ms))
			{
				breach("came " + std::to_string(since) + " ms after a wait hint of " +
						std::to_string(last.wait_hint_ms) + " ms");
			}

			if (status.state == last.state && status.check_point <= last.check_point)
				breach("check point " + std::to_string(status.check_point) + " does not pass " +
						std::to_string(last.check_point));
		}
	}

	if (pending(status.state))
	{
		if (0 == status.check_point || 0 == status.wait_hint_ms)
			breach("pending without check point or wait hint");
	}
	else if (0 != status.check_point || 0 != status.wait_hint_ms)
		breach("check point or wait hint outside a pending state");

	if (service_state::start_pending == status.state && status.accepts_stop)
		breach("accepts controls while the start is pending");

	if (service_state::running == status.state && !status.accepts_stop)
		breach("running without accepting stop");

	if (service_state::stopped != status.state && 0 != status.exit_code)
		breach("exit code before stopped");

	if (service_state::running == status.state && running_probe && !running_probe())
		breach("the service does not serve yet");
}

void fake_service_manager::report(const service_status_report& status)
{
	const auto now = std::chrono::steady_clock::now();

	{
		std::lock_guard<std::mutex> guard(lock_);

		check_locked(status, now);
		reports_.push_back(status);
		times_.push_back(now);

		// Written before anyone waiting can see the report.
		if (!transcript_file.empty())
		{
			std::ofstream out(transcript_file, std::ios::binary | std::ios::trunc);

			out << transcript_locked();
			out.close();
		}
	}

	changed_.notify_all();
}

bool fake_service_manager::wait_for(service_state state, std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> guard(lock_);

	return changed_.wait_for(guard, limit, [this, state]() {
		for (const service_status_report& r : reports_)
		{
			if (state == r.state)
				return true;
		}
		return false;
	});
}

std::vector<service_status_report> fake_service_manager::reports()
{
	std::lock_guard<std::mutex> guard(lock_);
	return reports_;
}

std::vector<std::string> fake_service_manager::breaches()
{
	std::lock_guard<std::mutex> guard(lock_);
	return breaches_;
}

std::string fake_service_manager::transcript()
{
	std::lock_guard<std::mutex> guard(lock_);
	return transcript_locked();
}

std::string fake_service_manager::transcript_locked() const
{
	std::ostringstream out;

	for (const service_status_report& r : reports_)
		out << line_of(r);

	for (const std::string& b : breaches_)
		out << "breach: " << b << "\n";

	return out.str();
}
