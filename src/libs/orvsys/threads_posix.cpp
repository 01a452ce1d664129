// Native threads: detached pthreads whose end is published under one
// process-wide condition variable (so that a wait can watch several), and an
// end-of-thread call built on a per-thread condition variable that the
// alertable sleep waits on.
#include "orvsys.h"

#include "orvcommon.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// The end-of-thread request of one thread.
struct alert_state
{
	std::mutex lock;
	std::condition_variable wake;
	bool requested = false;
	bool delivered = false;
};

// Publishes the end of every thread started here. Never destroyed: a thread
// that has published its end may still be inside these calls while the
// thread that waited for it returns from main and the process runs its exit
// handlers, which would otherwise tear the condition variable down under it.
struct ended_state
{
	std::mutex lock;
	std::condition_variable signal;
};

union never_destroyed_ended
{
	ended_state value;

	never_destroyed_ended() : value() {}
	~never_destroyed_ended() {}
};

never_destroyed_ended ended_storage;
std::mutex& ended_lock = ended_storage.value.lock;
std::condition_variable& ended_signal = ended_storage.value.signal;

// The calling thread's request state; threads not started here get their own
// on first use (nobody can ask them to end).
thread_local std::shared_ptr<alert_state> own_alert;

alert_state& current_alert()
{
	if (nullptr == own_alert)
		own_alert = std::make_shared<alert_state>();

	return *own_alert;
}
}  // namespace

struct orv_thread_state
{
	orv_thread_entry_t entry = nullptr;
	void* arg = nullptr;
	std::shared_ptr<alert_state> alert = std::make_shared<alert_state>();
	// Guarded by ended_lock.
	bool ended = false;
	unsigned exit_code = 0;
	// Set by orv_join_thread(): every copy of the handle is closed then, as a
	// closed Windows handle is for all who hold it.
	std::atomic<bool> closed{false};
};

namespace
{
void* thread_body(void* raw)
{
	std::unique_ptr<orv_thread> owner(static_cast<orv_thread*>(raw));
	orv_thread state = *owner;

	owner.reset();
	own_alert = state->alert;

	unsigned code = state->entry(state->arg);

	// Signalled while the lock is held, so that no waiter can see the end,
	// return and let the process go before this thread is done with the
	// signal.
	std::lock_guard<std::mutex> guard(ended_lock);
	state->exit_code = code;
	state->ended = true;
	ended_signal.notify_all();

	return nullptr;
}

int check_handles(std::span<const orv_thread> threads, std::string& error)
{
	if (threads.empty() || ORV_WAIT_MAX_THREADS < threads.size())
	{
		error = orv_system_error_text(EINVAL);
		return FAIL;
	}

	for (const orv_thread& thread : threads)
	{
		if (nullptr == thread || thread->closed)
		{
			error = orv_system_error_text(EBADF);
			return FAIL;
		}
	}

	return SUCCEED;
}

// Waits under ended_lock until done() holds or the time runs out.
template <typename Done>
int wait_ended(unsigned timeout_ms, Done done)
{
	std::unique_lock<std::mutex> guard(ended_lock);

	if (ORV_WAIT_INFINITE == timeout_ms)
	{
		ended_signal.wait(guard, done);
		return SUCCEED;
	}

	return ended_signal.wait_for(guard, std::chrono::milliseconds(timeout_ms), done) ? SUCCEED : TIMEOUT_ERROR;
}
}  // namespace

long orv_thread_number()
{
	return static_cast<long>(gettid());
}

unsigned long orv_process_id()
{
	return static_cast<unsigned long>(getpid());
}

int orv_thread_create(orv_thread& thread, orv_thread_entry_t entry, void* arg, std::string& error)
{
	auto state = std::make_shared<orv_thread_state>();

	state->entry = entry;
	state->arg = arg;

	auto handed_over = std::make_unique<orv_thread>(state);
	pthread_t id;
	int rc = pthread_create(&id, nullptr, thread_body, handed_over.get());

	if (0 != rc)
	{
		thread.reset();
		error = orv_system_error_text(static_cast<unsigned long>(rc));
		return FAIL;
	}

	handed_over.release();  // the new thread owns it now
	pthread_detach(id);
	thread = std::move(state);

	return SUCCEED;
}

int orv_thread_wait(const orv_thread& thread, unsigned timeout_ms, std::string& error)
{
	return orv_thread_wait_all(std::span<const orv_thread>(&thread, 1), timeout_ms, error);
}

int orv_thread_wait_any(std::span<const orv_thread> threads, unsigned timeout_ms, std::size_t& index,
		std::string& error)
{
	if (SUCCEED != check_handles(threads, error))
		return FAIL;

	return wait_ended(timeout_ms, [&]() {
		for (std::size_t i = 0; i < threads.size(); i++)
		{
			if (threads[i]->ended)
			{
				index = i;
				return true;
			}
		}
		return false;
	});
}

int orv_thread_wait_all(std::span<const orv_thread> threads, unsigned timeout_ms, std::string& error)
{
	if (SUCCEED != check_handles(threads, error))
		return FAIL;

	return wait_ended(timeout_ms, [&]() {
		for (const orv_thread& thread : threads)
		{
			if (!thread->ended)
				return false;
		}
		return true;
	});
}

unsigned orv_join_thread(orv_thread& thread)
{
	std::string error;

	if (SUCCEED != orv_thread_wait(thread, ORV_WAIT_INFINITE, error))
	{
		orv_print_stderr("Error on thread waiting. [%s]", error.c_str());
		return 0;
	}

	unsigned code;

	{
		std::lock_guard<std::mutex> guard(ended_lock);
		code = thread->exit_code;
	}
	thread->closed = true;
	thread.reset();

	return code;
}

int orv_thread_request_end(const orv_thread& thread, std::string& error)
{
	if (nullptr == thread || thread->closed)
	{
		error = orv_system_error_text(EBADF);
		return FAIL;
	}

	alert_state& alert = *thread->alert;

	{
		std::lock_guard<std::mutex> guard(alert.lock);
		alert.requested = true;
	}
	alert.wake.notify_all();

	return SUCCEED;
}

orv_wake orv_sleep_alertable(unsigned ms)
{
	alert_state& alert = current_alert();
	std::unique_lock<std::mutex> guard(alert.lock);
	auto requested = [&]() { return alert.requested; };

	if (ORV_WAIT_INFINITE == ms)
		alert.wake.wait(guard, requested);

	if (alert.requested || alert.wake.wait_for(guard, std::chrono::milliseconds(ms), requested))
	{
		alert.delivered = true;
		return orv_wake::ended;
	}

	return orv_wake::timeout;
}

bool orv_thread_end_requested()
{
	alert_state& alert = current_alert();
	std::lock_guard<std::mutex> guard(alert.lock);

	return alert.delivered;
}
