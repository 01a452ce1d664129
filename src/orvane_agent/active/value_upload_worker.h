// The upload worker of one active-checks thread: the thread that sends the
// value buffer to the server, so that the items stay on their schedule while
// an upload waits for a server that does not answer. Uploads still go one at
// a time, in order; the collecting side only asks for them.
#ifndef ORVANE_AGENT_VALUE_UPLOAD_WORKER_H
#define ORVANE_AGENT_VALUE_UPLOAD_WORKER_H

#include <condition_variable>
#include <mutex>
#include <string>

#include "orvsys.h"
#include "value_buffer.h"

class value_upload_worker
{
public:
	// What the worker thread does before its first upload (false: it cannot
	// upload, and the agent stops) and after its last.
	struct thread_hooks
	{
		bool (*start)() = nullptr;
		void (*end)() = nullptr;
	};

	// Starts the worker and hands the buffer's uploads to it. When the
	// thread cannot start, the buffer goes on sending in place.
	value_upload_worker(value_buffer& buffer, std::string host, unsigned short port, thread_hooks hooks);
	// Takes the uploads back and waits for the worker: an upload in progress
	// ends within its own time limit.
	~value_upload_worker();
	value_upload_worker(const value_upload_worker&) = delete;
	value_upload_worker& operator=(const value_upload_worker&) = delete;

	bool running() const { return nullptr != thread_; }

private:
	static unsigned body(void* arg);
	void request();
	// Waits until no upload is asked for or in progress, or the worker has
	// ended.
	void await();
	// Marks the worker ended for await().
	void finish();

	value_buffer& buffer_;
	const std::string host_;
	const unsigned short port_;
	const thread_hooks hooks_;
	std::mutex lock_;
	std::condition_variable wake_;
	bool wanted_ = false;
	bool stopping_ = false;
	bool busy_ = false;
	bool ended_ = false;
	orv_thread thread_;
};

#endif
