// Sending finished requests in a thread of its own.
#include "exchange_worker.h"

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
	std::condition_variable changed;
	int head = 0;          // the request sent next (or being sent); guarded by lock
	int queued = 0;        // requests handed over and not yet done; guarded by lock
	int result = SUCCEED;  // guarded by lock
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
		q.changed.wait(guard, [&q] { return 0 != q.queued || q.stopping; });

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
		q.changed.notify_all();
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

	queue_->changed.notify_all();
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

	q.queued++;
	guard.unlock();
	q.changed.notify_all();
	guard.lock();
	q.changed.wait(guard, [&q] { return max_queued >= q.queued; });
}

void exchange_worker::wait()
{
	exchange_queue& q = *queue_;
	std::unique_lock<std::mutex> guard(q.lock);

	q.changed.wait(guard, [&q] { return 0 == q.queued; });
}

int exchange_worker::result() const
{
	std::lock_guard<std::mutex> guard(queue_->lock);

	return queue_->result;
}
