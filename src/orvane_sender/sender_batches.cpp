// The batch being filled, its sending, and the counters of the run.
#include "sender_batches.h"

#include "orvcommon.h"
#include "sender_request.h"

sender_batches::sender_batches(const sender_target& target) : target_(target)
{
	orv_json_writer_init(writer_, ORV_JSON_STAT_BUF_LEN);
	start_sender_request(writer_);
}

void sender_batches::add(const char* host, const char* key, const char* value, std::optional<uint32_t> clock)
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

// The exchange runs in the calling thread, one batch at a time, and its result
// comes back directly: no thread has to be waited for and no exit code can go
// missing and be taken for success.
void sender_batches::send()
{
	close_sender_request(writer_);
	last_send_ = orv_clock_seconds();
	result_ = merge_batch_result(result_, send_sender_batch(target_, writer_));
	start_sender_request(writer_);
	pending_ = 0;
}
