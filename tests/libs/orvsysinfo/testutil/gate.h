// A gate that a fake's call waits at until the test opens it, and a record
// that the call has left it: lets a test hold a handler past its time limit
// and still see the late thread finish before the fake goes away.
#ifndef GATE_H
#define GATE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

class gate
{
public:
	void wait_open()
	{
		std::unique_lock<std::mutex> lock(mutex_);
		changed_.wait(lock, [this] { return open_; });
		left_ = true;
		changed_.notify_all();
	}

	void open()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		open_ = true;
		changed_.notify_all();
	}

	// True when a waiting call has left within the deadline.
	bool wait_left(std::chrono::seconds deadline)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		return changed_.wait_for(lock, deadline, [this] { return left_; });
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	bool open_ = false, left_ = false;
};

#endif
