// Sending finished requests in a thread of its own.
#include "exchange_worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "orvcommon.h"
#include "orvsys.h"

struct exchange_queue
{
	explicit exchange_queue(const sender_target& t) : target(t) {}

	const sender_target& target;
	// A ring: queued requests from head on, then the one being filled.
	orv_json_writer writers[exchange_worker::max_queued + 1];
	std::mutex lock;
	// Each side is woken only when the other has something for it: the
	// thread when the queue stops being empty, the caller when it drains to
	// where the caller waits for it.
	std::condition_variable work_queued;
	std::condition_variable work_done;
	bool caller_waits = false;  // guarded by lock
	int head = 0;          // the request sent next (or being sent); guarded by lock
	int queued = 0;        // requests handed over and not yet done; guarded by lock
	// Written under lock; read without it, since the caller asks after every
	// line whether to go on.
	std::atomic<int> result{SUCCEED};
	bool stopping = false; // guarded by lock
	orv_thread thread;
};

namespace
{
constexpr int ring_size = exchange_worker::max_queued + 1;

unsigned worker_body(void* arg)
{
	exchange_queue& q = *static_cast<exchange_queue*>(arg);
	std::unique_lock<std::mutex> guard(q.lock);

	for (;;)
	{
		q.work_queued.wait(guard, [&q] { return 0 != q.queued || q.stopping; });

		if (q.stopping)
			return 0;

		const int index = q.head;
		const bool send = FAIL != q.result;

		guard.unlock();

		// The writer at head is left alone by the caller until it is done.
		const int batch_result = send ? send_sender_batch(q.target, q.writers[index]) : FAIL;

		guard.lock();

		if (send)
			q.result = merge_batch_result(q.result, batch_result);

		q.head = (q.head + 1) % ring_size;
		q.queued--;

		if (q.caller_waits && (exchange_worker::resume_queued == q.queued || 0 == q.queued))
			q.work_done.notify_one();
	}
}
}  // namespace

exchange_worker::exchange_worker(const sender_target& target) : queue_(std::make_unique<exchange_queue>(target))
{
	for (orv_json_writer& j : queue_->writers)
		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
}

exchange_worker::~exchange_worker()
{
	if (nullptr == queue_->thread)
		return;

	{
		std::lock_guard<std::mutex> guard(queue_->lock);
		queue_->stopping = true;
	}

	queue_->work_queued.notify_one();
	orv_join_thread(queue_->thread);
}

int exchange_worker::start(std::string& error)
{
	return orv_thread_create(queue_->thread, worker_body, queue_.get(), error);
}

orv_json_writer& exchange_worker::writer()
{
	std::lock_guard<std::mutex> guard(queue_->lock);

	return queue_->writers[(queue_->head + queue_->queued) % ring_size];
}

void exchange_worker::hand_over()
{
	exchange_queue& q = *queue_;
	std::unique_lock<std::mutex> guard(q.lock);

	if (1 == ++q.queued)
		q.work_queued.notify_one();

	if (max_queued < q.queued + 1)
		wait_until(guard, resume_queued);
}

void exchange_worker::wait()
{
	std::unique_lock<std::mutex> guard(queue_->lock);

	wait_until(guard, 0);
}

void exchange_worker::wait_until(std::unique_lock<std::mutex>& guard, int queued)
{
	exchange_queue& q = *queue_;

	q.caller_waits = true;
	q.work_done.wait(guard, [&q, queued] { return queued >= q.queued; });
	q.caller_waits = false;
}

int exchange_worker::result() const
{
	return queue_->result.load(std::memory_order_relaxed);
}
