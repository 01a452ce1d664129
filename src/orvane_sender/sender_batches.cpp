// The batch being filled, its sending, and the counters of the run.
#include "sender_batches.h"

#include "orvcommon.h"
#include "sender_request.h"

sender_batches::sender_batches(const sender_target& target) : target_(target)
{
	orv_json_writer_init(writer_, ORV_JSON_STAT_BUF_LEN);
	start_sender_request(writer_);
}

void sender_batches::add(std::string_view host, std::string_view key, std::string_view value, std::optional<uint32_t> clock)
{
	add_sender_value(writer_, host, key, value, clock);
	pending_++;
	added_++;
}

bool sender_batches::full() const
{
	return ORV_SENDER_MAX_VALUES <= pending_;
}

bool sender_batches::going_on() const
{
	return FAIL != result_;
}

// The exchange runs in the calling thread, one batch at a time: an overlapped
// exchange begins only once the answer to the previous one is read and its
// result merged, so no exit code can go missing and be taken for success, and
// a failed batch still stops the run.
void sender_batches::send()
{
	close_sender_request(writer_);

	if (!overlapped_)
	{
		last_send_ = orv_clock_seconds();
		result_ = merge_batch_result(result_, send_sender_batch(target_, writer_));
	}
	else
	{
		finish();

		if (going_on())
		{
			last_send_ = orv_clock_seconds();

			if (SUCCEED == begin_sender_batch(target_, writer_, in_flight_))
				answer_due_ = true;
			else
				result_ = FAIL;
		}
	}

	start_sender_request(writer_);
	pending_ = 0;
}

void sender_batches::finish()
{
	if (!answer_due_)
		return;

	answer_due_ = false;
	result_ = merge_batch_result(result_, end_sender_batch(in_flight_));
}
