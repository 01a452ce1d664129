// Building "sender data" requests.
#include "sender_request.h"

#include <string>

// Writes one request into a JSON writer that remembers which level is open, so the calls have to
// come in order. Starting opens the data array, adding appends objects to it, closing ends the
// array, and stamping puts the send time beside it.
void start_sender_request(orv_json_writer& j)
{
	orv_json_writer_reset(j);
	orv_json_put_value(j, "request", "sender data", orv_json_kind::text);
	orv_json_put_array(j, "data");
}

void add_sender_value(orv_json_writer& j, std::string_view host, std::string_view key, std::string_view value,
		std::optional<uint32_t> clock)
{
	if (!clock.has_value())
	{
		// The common case in one step: a batch is built value by value,
		// each field written straight from where it was read.
		// An empty view may point nowhere; it is still an empty text.
		const auto text = [](std::string_view v) { return nullptr == v.data() ? "" : v.data(); };
		const orv_json_text_pair pairs[] = {{"host", text(host), host.size()}, {"key", text(key), key.size()},
				{"value", text(value), value.size()}};

		orv_json_put_text_object(j, nullptr, pairs);
		return;
	}

	orv_json_put_object(j, nullptr);
	orv_json_put_value(j, "host", std::string(host).c_str(), orv_json_kind::text);
	orv_json_put_value(j, "key", std::string(key).c_str(), orv_json_kind::text);
	orv_json_put_value(j, "value", std::string(value).c_str(), orv_json_kind::text);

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
