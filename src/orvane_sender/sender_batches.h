// The batch being filled, its sending, and the counters of the run.
#ifndef ORVANE_SENDER_SENDER_BATCHES_H
#define ORVANE_SENDER_SENDER_BATCHES_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "batch_exchange.h"
#include "orvcomms.h"
#include "orvjson.h"

class sender_batches
{
public:
	// Starts the first request.
	explicit sender_batches(const sender_target& target);

	sender_batches(const sender_batches&) = delete;
	sender_batches& operator=(const sender_batches&) = delete;

	// From here on send() returns once the request is sent, and the answer
	// is read (and the result merged) by the next send() or finish(): the
	// next batch is built while the server handles this one. A batch built
	// while the one before it failed is never sent.
	void overlap_exchanges() { overlapped_ = true; }

	void add(std::string_view host, std::string_view key, std::string_view value, std::optional<uint32_t> clock);

	// Sends the batch, merges its result and starts the next request; the
	// batch is never sent again, whatever its result.
	void send();

	// Waits for the exchange under way, if any, and merges its result.
	void finish();

	// Values in the batch not sent yet.
	int pending() const { return pending_; }
	bool full() const;
	// True while no batch has failed (that finished: see finish()).
	bool going_on() const;

	int result() const { return result_; }
	// Values added to requests so far.
	int added() const { return added_; }
	// When the last batch was sent (orv_clock_seconds), 0 before the first;
	// the real-time mode starts this clock itself when input keeps coming.
	double& last_send() { return last_send_; }

private:
	const sender_target& target_;
	orv_json_writer writer_;
	// The connection whose answer is still to be read.
	orv_connection in_flight_;
	bool overlapped_ = false;
	bool answer_due_ = false;
	int pending_ = 0;
	int added_ = 0;
	int result_ = 0;
	double last_send_ = 0;
};

#endif
