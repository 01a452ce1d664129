// Building "sender data" requests: the data array of value objects and, with
// time stamps, the clock of the send after it.
#ifndef ORVANE_SENDER_SENDER_REQUEST_H
#define ORVANE_SENDER_SENDER_REQUEST_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvcommon.h"
#include "orvjson.h"

// The most values one request carries.
constexpr int ORV_SENDER_MAX_VALUES = 250;

// Empties the writer and starts a request: the request name and the open
// data array.
void start_sender_request(orv_json_writer& j);

// Adds one value object to the open data array; clock only with time stamps.
// Each text ends at its first NUL, if it holds one.
void add_sender_value(orv_json_writer& j, std::string_view host, std::string_view key, std::string_view value,
		std::optional<uint32_t> clock);

// Closes the data array: the request is complete.
void close_sender_request(orv_json_writer& j);

// Adds the time of the send to a complete request (with time stamps only).
void stamp_sender_request(orv_json_writer& j, const orv_timespec& now);

#endif
