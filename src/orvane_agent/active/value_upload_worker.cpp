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
		buffer_.set_upload_request([this] { request(); });
}

value_upload_worker::~value_upload_worker()
{
	buffer_.set_upload_request(nullptr);

	if (!running())
		return;

	{
		std::lock_guard<std::mutex> held(lock_);

		stopping_ = true;
	}

	wake_.notify_one();
	orv_join_thread(thread_);
}

void value_upload_worker::request()
{
	{
		std::lock_guard<std::mutex> held(lock_);

		wanted_ = true;
	}

	wake_.notify_one();
}

unsigned value_upload_worker::body(void* arg)
{
	auto* self = static_cast<value_upload_worker*>(arg);

	if (nullptr != self->hooks_.start && !self->hooks_.start())
	{
		// Without its upload the thread's values would only pile up.
		orv_set_running(false);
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
		}

		self->buffer_.upload(self->host_.c_str(), self->port_);
	}

	if (nullptr != self->hooks_.end)
		self->hooks_.end();

	return 0;
}
