// Standard input for the real-time mode: a reader thread moves what arrives
// into a small queue, so that the sender can wait for more input with a time
// limit on every platform (waiting on the descriptor itself does not work for
// standard input everywhere, and would miss bytes already buffered).
#ifndef ORVANE_SENDER_REALTIME_INPUT_H
#define ORVANE_SENDER_REALTIME_INPUT_H

#include <memory>
#include <string>

#include "line_reader.h"

struct realtime_queue;

class realtime_input : public input_byte_source
{
public:
	// Blocks that may wait in the queue: memory stays bounded however fast
	// the input comes.
	static constexpr size_t max_queued_blocks = 4;

	// Reads from the descriptor (standard input is 0).
	explicit realtime_input(int fd);
	// The reader thread may still wait for input; it is left behind and ends
	// with the process.
	~realtime_input() override;

	realtime_input(const realtime_input&) = delete;
	realtime_input& operator=(const realtime_input&) = delete;

	// Starts the reader thread. FAIL with the reason in error.
	int start(std::string& error);

	int64_t read(char* buffer, size_t size) override;

	// Waits up to timeout_ms for input (or its end) to arrive; true when
	// something can be read without waiting.
	bool wait_ready(unsigned timeout_ms);

private:
	std::shared_ptr<realtime_queue> queue_;
};

#endif
