// Running a metric handler in a thread of its own, bounded by Timeout, for
// handlers that can block on the operating system (a file system that does
// not answer).
#include "orvsysinfo.h"

#include "orvlog.h"
#include "orvsys.h"

#include <memory>
#include <mutex>

namespace
{

// Everything the data thread touches. The caller and the thread share it, so
// a thread that outlives its time limit still works on memory of its own and
// never on the caller's request or result.
struct data_job
{
	orv_metric_handler handler = nullptr;
	orv_item_request request;
	orv_metric_result result;
	int rc = METRIC_FAIL;
	// Both guarded by late_lock.
	bool finished = false;
	bool late = false;
};

// The data threads that outlived their time limit and still run.
std::mutex late_lock;
std::size_t late_count = 0;

// The thread's end: a late thread leaves the count.
void finish(data_job& job)
{
	std::lock_guard<std::mutex> guard(late_lock);

	job.finished = true;

	if (job.late)
		late_count--;
}

// The caller gives up waiting: a thread that has not finished by now counts
// as late until it does.
void give_up(data_job& job)
{
	std::lock_guard<std::mutex> guard(late_lock);

	if (!job.finished)
	{
		job.late = true;
		late_count++;
	}
}

unsigned data_thread(void* arg)
{
	std::unique_ptr<std::shared_ptr<data_job>> owner(static_cast<std::shared_ptr<data_job>*>(arg));
	const std::shared_ptr<data_job> job = *owner;
	owner.reset();

	orv_log(LOG_LEVEL_DEBUG, "executing in data thread for key:'%s'", job->request.key.c_str());

	job->rc = job->handler(job->request, job->result);

	if (job->rc != METRIC_OK && (job->result.present & RESULT_MSG) == 0)
		orv_result_set_msg(job->result, ORV_NOTSUPPORTED);

	finish(*job);

	return 0;
}

}  // namespace

std::size_t orv_late_data_threads()
{
	std::lock_guard<std::mutex> guard(late_lock);
	return late_count;
}

int orv_execute_threaded_metric(orv_metric_handler handler, const orv_item_request& request,
		orv_metric_result& result)
{
	static constexpr const char* function = "orv_execute_threaded_metric";

	orv_log(LOG_LEVEL_DEBUG, "In %s() key:'%s'", function, request.key.c_str());

	if (ORV_LATE_DATA_THREADS_MAX <= orv_late_data_threads())
	{
		orv_result_set_msg(result, "Too many timed-out requests are still running.");
		orv_log(LOG_LEVEL_DEBUG, "End of %s():%d '%s'", function, METRIC_FAIL, result.message.c_str());
		return METRIC_FAIL;
	}

	auto job = std::make_shared<data_job>();
	job->handler = handler;
	job->request = request;

	auto handed_over = std::make_unique<std::shared_ptr<data_job>>(job);
	orv_thread thread;
	std::string error;

	if (orv_thread_create(thread, data_thread, handed_over.get(), error) != SUCCEED)
	{
		orv_result_set_msg(result, orv_format("Cannot start data thread: %s", error.c_str()));
		return METRIC_FAIL;
	}
	handed_over.release();  // the data thread owns it now

	const int wait_rc = orv_thread_wait(thread, static_cast<unsigned>(orv_metric_settings().timeout) * 1000, error);

	if (wait_rc != SUCCEED)
	{
		// A late thread is left to finish on its own: it holds its own share
		// of the job and drops it when it ends, and nothing it does reaches
		// the caller any more. Killing it instead could leave the heap or the
		// log mutex held by a dead thread. It counts against the limit of
		// late threads until it ends.
		give_up(*job);

		if (wait_rc == TIMEOUT_ERROR)
			orv_result_set_msg(result, "Timeout while waiting for data.");
		else
			orv_result_set_msg(result, orv_format("Cannot wait for data: %s", error.c_str()));
		return METRIC_FAIL;
	}

	thread.reset();

	const int rc = job->rc;
	result = std::move(job->result);

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%d '%s'", function, rc,
			(result.present & RESULT_MSG) != 0 ? result.message.c_str() : "");

	return rc;
}
