// Standard input for the real-time mode, read by a thread of its own.
#include "realtime_input.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "orvcommon.h"
#include "orvsys.h"

// Shared by the reader thread and realtime_input through shared_ptr, so a thread left behind still
// has a valid queue. The lock also guards front_offset, ended and error.
struct realtime_queue
{
	explicit realtime_queue(int descriptor) : fd(descriptor) {}

	const int fd;
	std::mutex lock;
	std::condition_variable changed;
	std::deque<std::string> blocks;  // guarded by lock
	size_t front_offset = 0;         // bytes of blocks.front() already taken
	bool ended = false;              // the reader saw the end or an error
	int error = 0;                   // errno of a failed read
};

namespace
{
unsigned reader_body(void* arg)
{
	// Frees the thread's reference to the queue on return.
	std::unique_ptr<std::shared_ptr<realtime_queue>> owner(static_cast<std::shared_ptr<realtime_queue>*>(arg));
	realtime_queue& q = **owner;
	std::string block;

	for (;;)
	{
		block.resize(line_reader::block_size);

		int64_t got = orv_fd_read(q.fd, block.data(), block.size());
		// EIO stands in for an errno of 0, because read() takes an error of 0 as the normal end.
		int error = 0 > got ? (0 != errno ? errno : EIO) : 0;

		std::unique_lock<std::mutex> guard(q.lock);

		if (0 >= got)
		{
			q.ended = true;
			q.error = error;
			guard.unlock();
			q.changed.notify_all();
			return 0;
		}

		// The block was read without the lock and is held here while four are queued; read() ends
		// the wait by removing one.
		q.changed.wait(guard, [&q] { return q.blocks.size() < realtime_input::max_queued_blocks; });
		block.resize(static_cast<size_t>(got));
		q.blocks.push_back(std::move(block));
		block = std::string();
		guard.unlock();
		q.changed.notify_all();
	}
}
}  // namespace

realtime_input::realtime_input(int fd) : queue_(std::make_shared<realtime_queue>(fd))
{
}

realtime_input::~realtime_input() = default;

int realtime_input::start(std::string& error)
{
	orv_thread thread;
	auto arg = std::make_unique<std::shared_ptr<realtime_queue>>(queue_);

	// On failure arg still owns the extra reference and frees it.
	if (SUCCEED != orv_thread_create(thread, reader_body, arg.get(), error))
		return FAIL;

	// The thread owns its reference now.
	arg.release();

	return SUCCEED;
}

int64_t realtime_input::read(char* buffer, size_t size)
{
	realtime_queue& q = *queue_;
	std::unique_lock<std::mutex> guard(q.lock);

	q.changed.wait(guard, [&q] { return !q.blocks.empty() || q.ended; });

	// The end or error is reported only once the queued blocks are drained, and again on each
	// later call.
	if (q.blocks.empty())
	{
		if (0 == q.error)
			return 0;

		errno = q.error;
		return -1;
	}

	std::string& front = q.blocks.front();
	// A block of 100 bytes read with a size of 60 gives 60, then 40; only then is it removed and a
	// waiting reader woken.
	size_t count = std::min(size, front.size() - q.front_offset);

	std::memcpy(buffer, front.data() + q.front_offset, count);
	q.front_offset += count;

	if (q.front_offset == front.size())
	{
		q.blocks.pop_front();
		q.front_offset = 0;
		guard.unlock();
		q.changed.notify_all();
	}

	return static_cast<int64_t>(count);
}

bool realtime_input::wait_ready(unsigned timeout_ms)
{
	realtime_queue& q = *queue_;
	std::unique_lock<std::mutex> guard(q.lock);

	// The end counts as ready too, as read() then returns at once; false means the time ran out.
	return q.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
			[&q] { return !q.blocks.empty() || q.ended; });
}
