// Building "sender data" requests.
#include "sender_request.h"

// Writes one request into a JSON writer that remembers which level is open, so the calls have to
// come in order. Starting opens the data array, adding appends objects to it, closing ends the
// array, and stamping puts the send time beside it.
void start_sender_request(orv_json_writer& j)
{
	orv_json_writer_reset(j);
	orv_json_put_value(j, "request", "sender data", orv_json_kind::text);
	orv_json_put_array(j, "data");
}

void add_sender_value(orv_json_writer& j, const char* host, const char* key, const char* value,
		std::optional<uint32_t> clock)
{
	if (!clock.has_value())
	{
		// The common case in one step: a batch is built value by value.
		const orv_json_text_pair pairs[] = {{"host", host}, {"key", key}, {"value", value}};

		orv_json_put_text_object(j, nullptr, pairs);
		return;
	}

	// The clock is a number, which the text pairs above cannot carry, so this object is written
	// field by field.
	orv_json_put_object(j, nullptr);
	orv_json_put_value(j, "host", host, orv_json_kind::text);
	orv_json_put_value(j, "key", key, orv_json_kind::text);
	orv_json_put_value(j, "value", value, orv_json_kind::text);

	orv_json_put_uint64(j, "clock", *clock);

	orv_json_close_level(j);
}

void close_sender_request(orv_json_writer& j)
{
	// Ends the array but not the object around it, which is where the stamp goes.
	orv_json_close_level(j);
}

void stamp_sender_request(orv_json_writer& j, const orv_timespec& now)
{
	orv_json_put_uint64(j, "clock", static_cast<uint64_t>(now.sec));
	orv_json_put_uint64(j, "ns", static_cast<uint64_t>(now.ns));
}
