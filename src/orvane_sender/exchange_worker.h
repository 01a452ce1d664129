// Sends finished requests in a thread of its own, one at a time and in the
// order they were handed over, while the caller builds the next ones.
#ifndef ORVANE_SENDER_EXCHANGE_WORKER_H
#define ORVANE_SENDER_EXCHANGE_WORKER_H

#include <memory>
#include <mutex>
#include <string>

#include "batch_exchange.h"
#include "orvjson.h"

struct exchange_queue;

class exchange_worker
{
public:
	// Requests that may be handed over and not yet answered; one more writer
	// is the caller's to fill. Memory stays bounded whatever the input size.
	static constexpr int max_queued = 6;
	// A caller that filled the queue waits until it is down to this many, so
	// that it sleeps and wakes once per several batches, not for every one.
	static constexpr int resume_queued = 3;

	explicit exchange_worker(const sender_target& target);
	// Requests still queued are dropped, never sent; the thread is joined.
	~exchange_worker();

	exchange_worker(const exchange_worker&) = delete;
	exchange_worker& operator=(const exchange_worker&) = delete;

	// Starts the thread. FAIL with the reason in error.
	int start(std::string& error);

	// The writer to fill; it is the caller's until hand_over().
	orv_json_writer& writer();

	// Queues the filled writer for sending and returns once another writer
	// is free to fill (see writer()). Once a batch has failed, the requests
	// after it are dropped without being sent.
	void hand_over();

	// Waits until every request handed over was answered or dropped.
	void wait();

	// The merged result of the batches answered so far: SUCCEED, partial
	// success or FAIL.
	int result() const;

private:
	// Waits, holding guard on the queue's lock, until at most queued requests
	// are left.
	void wait_until(std::unique_lock<std::mutex>& guard, int queued);

	std::unique_ptr<exchange_queue> queue_;
};

#endif
