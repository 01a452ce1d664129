// The upload worker: waits to be asked, then offers the buffer for sending
// until nothing more is asked of it.
#include "value_upload_worker.h"

#include <utility>

#include "orvlog.h"

value_upload_worker::value_upload_worker(value_buffer& buffer, std::string host, unsigned short port,
		thread_hooks hooks)
	: buffer_(buffer), host_(std::move(host)), port_(port), hooks_(hooks)
{
	orv_start_thread(body, this, thread_);

	if (running())
		buffer_.set_upload_request([this] { request(); }, [this] { await(); });
}

value_upload_worker::~value_upload_worker()
{
	buffer_.set_upload_request(nullptr, nullptr);

	if (!running())
		return;

	// An upload in progress may outlast the time the agent's end gives this
	// thread: what waits for the buffer file is written before the wait.
	buffer_.flush();

	{
		std::lock_guard<std::mutex> held(lock_);

		stopping_ = true;
	}

	wake_.notify_all();
	orv_join_thread(thread_);
}

void value_upload_worker::request()
{
	{
		std::lock_guard<std::mutex> held(lock_);

		wanted_ = true;
	}

	wake_.notify_all();
}

void value_upload_worker::await()
{
	std::unique_lock<std::mutex> held(lock_);

	wake_.wait(held, [this] { return ended_ || (!wanted_ && !busy_); });
}

void value_upload_worker::finish()
{
	{
		std::lock_guard<std::mutex> held(lock_);

		ended_ = true;
	}

	wake_.notify_all();
}

unsigned value_upload_worker::body(void* arg)
{
	auto* self = static_cast<value_upload_worker*>(arg);

	if (nullptr != self->hooks_.start && !self->hooks_.start())
	{
		// Without its upload the thread's values would only pile up.
		orv_set_running(false);
		self->finish();
		return 0;
	}

	for (;;)
	{
		{
			std::unique_lock<std::mutex> held(self->lock_);

			self->wake_.wait(held, [self] { return self->wanted_ || self->stopping_; });

			if (self->stopping_)
				break;

			// A request that comes during this upload asks for the next one.
			self->wanted_ = false;
			self->busy_ = true;
		}

		self->buffer_.upload(self->host_.c_str(), self->port_);

		{
			std::lock_guard<std::mutex> held(self->lock_);

			self->busy_ = false;
		}

		self->wake_.notify_all();
	}

	if (nullptr != self->hooks_.end)
		self->hooks_.end();

	self->finish();

	return 0;
}
