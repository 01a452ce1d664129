// Reading values from an input file or standard input and sending them in
// batches.
#ifndef ORVANE_SENDER_INPUT_LOOP_H
#define ORVANE_SENDER_INPUT_LOOP_H

#include <string>

#include "sender_batches.h"

struct input_options
{
	std::string path;          // "-" is standard input
	bool with_timestamps = false;
	bool real_time = false;    // only for standard input
	std::string default_host;  // for a host of "-"; empty: none
};

// How long the real-time mode waits for more input before it sends, and the
// longest it keeps values back while input keeps coming.
constexpr unsigned ORV_REALTIME_WAIT_MS = 200;
constexpr double ORV_REALTIME_MAX_DELAY = 1.0;

// The real-time decision after a value was added: send at once when no more
// input came within the wait; when it did, start the clock on the first time
// and send once a second has passed since the last send.
bool realtime_send_now(bool input_ready, double now, double& last_send);

// Reads the input line by line, adds each value to the batches and sends them
// (at 250 values, in real-time mode also as decided above, and at the end).
// Stops at the first bad line or failed batch: SUCCEED, ORV_SENDER_PARTIAL or
// FAIL, with lines_read the number of lines read.
int run_input_loop(const input_options& options, sender_batches& batches, int& lines_read);

#endif
