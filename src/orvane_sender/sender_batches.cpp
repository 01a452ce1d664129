// The batch being filled, its sending, and the counters of the run.
#include "sender_batches.h"

#include "orvcommon.h"
#include "sender_request.h"

sender_batches::sender_batches(const sender_target& target) : target_(target)
{
	orv_json_writer_init(own_writer_, ORV_JSON_STAT_BUF_LEN);
	start_sender_request(own_writer_);
}

sender_batches::~sender_batches() = default;

void sender_batches::overlap_exchanges()
{
	overlapped_ = true;

	// A TLS session belongs to the thread that set up its credentials.
	if (ORV_CONNECTION_UNENCRYPTED != target_.connection_kind || 0 != pending_)
		return;

	auto worker = std::make_unique<exchange_worker>(target_);
	std::string error;

	// Without a thread the exchanges overlap in this one, as with TLS.
	if (SUCCEED != worker->start(error))
		return;

	worker_ = std::move(worker);
	writer_ = &worker_->writer();
	start_sender_request(*writer_);
}

void sender_batches::add(const char* host, const char* key, const char* value, std::optional<uint32_t> clock)
{
	add_sender_value(*writer_, host, key, value, clock);
	pending_++;
	added_++;
}

bool sender_batches::full() const
{
	return ORV_SENDER_MAX_VALUES <= pending_;
}

bool sender_batches::going_on() const
{
	return FAIL != result_ && (nullptr == worker_ || FAIL != worker_->result());
}

// Batches go out one at a time and in order: an overlapped exchange begins
// only once the answer to the previous one is read and its result merged, so
// no exit code can go missing and be taken for success, and a failed batch
// still stops the run.
void sender_batches::send()
{
	close_sender_request(*writer_);
	last_send_ = orv_clock_seconds();

	if (nullptr != worker_)
	{
		worker_->hand_over();
		writer_ = &worker_->writer();
	}
	else if (!overlapped_)
	{
		result_ = merge_batch_result(result_, send_sender_batch(target_, *writer_));
	}
	else
	{
		finish();

		if (going_on())
		{
			last_send_ = orv_clock_seconds();

			if (SUCCEED == begin_sender_batch(target_, *writer_, in_flight_))
				answer_due_ = true;
			else
				result_ = FAIL;
		}
	}

	start_sender_request(*writer_);
	pending_ = 0;
}

void sender_batches::finish()
{
	if (nullptr != worker_)
	{
		worker_->wait();
		result_ = merge_batch_result(result_, worker_->result());
		return;
	}

	if (!answer_due_)
		return;

	answer_due_ = false;
	result_ = merge_batch_result(result_, end_sender_batch(in_flight_));
}
