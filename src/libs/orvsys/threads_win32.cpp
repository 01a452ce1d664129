// Windows threads: thread handles, waits on up to 64 of them, and the
// end-of-thread call as an asynchronous procedure call that an alertable
// sleep delivers.
#include "orvsys.h"

#include "orvcommon.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

// Starts, waits for, ends and joins threads through Windows handles. A new thread gets a record
// that it frees itself, while the creator holds a shared state whose last owner closes the handle.
// The waits share one routine that checks the handles first. A request to end is queued to the
// target thread and takes effect only when that thread enters an alertable wait, where it sets a
// flag of that thread.
struct orv_thread_state
{
	HANDLE handle = nullptr;

	~orv_thread_state()
	{
		if (nullptr != handle)
			CloseHandle(handle);
	}
};

namespace
{
// Carries the entry and its argument together, since _beginthreadex passes a single pointer to the
// new thread.
struct start_record
{
	orv_thread_entry_t entry;
	void* arg;
};

// Set in the thread itself by the end-of-thread call.
thread_local bool end_delivered = false;

unsigned __stdcall thread_body(void* raw)
{
	std::unique_ptr<start_record> record(static_cast<start_record*>(raw));

	return record->entry(record->arg);
}

// Runs in the thread that was asked to end, not in the one that asked, so the thread-local flag it
// sets is the right copy.
void CALLBACK end_call(ULONG_PTR)
{
	end_delivered = true;
}

// One missing or already joined thread fails the whole call before any waiting starts, and so does
// an empty or too long list.
int collect_handles(std::span<const orv_thread> threads, std::vector<HANDLE>& handles, std::string& error)
{
	if (threads.empty() || ORV_WAIT_MAX_THREADS < threads.size())
	{
		error = orv_system_error_text(ERROR_INVALID_PARAMETER);
		return FAIL;
	}

	for (const orv_thread& thread : threads)
	{
		if (nullptr == thread || nullptr == thread->handle)
		{
			error = orv_system_error_text(ERROR_INVALID_HANDLE);
			return FAIL;
		}
		handles.push_back(thread->handle);
	}

	return SUCCEED;
}

int wait_handles(std::span<const orv_thread> threads, bool all, unsigned timeout_ms, std::size_t* index,
		std::string& error)
{
	std::vector<HANDLE> handles;

	if (SUCCEED != collect_handles(threads, handles, error))
		return FAIL;

	DWORD count = static_cast<DWORD>(handles.size());
	DWORD rc = WaitForMultipleObjects(count, handles.data(), all ? TRUE : FALSE,
			ORV_WAIT_INFINITE == timeout_ms ? INFINITE : timeout_ms);

	if (WAIT_TIMEOUT == rc)
		return TIMEOUT_ERROR;

	if (WAIT_FAILED == rc || WAIT_OBJECT_0 + count <= rc)
	{
		error = orv_system_error_text(WAIT_FAILED == rc ? GetLastError() : ERROR_INVALID_DATA);
		return FAIL;
	}

	// In a wait for any, the second of three threads ending gives WAIT_OBJECT_0 + 1, hence index
	// 1. If several have ended, Windows reports the lowest.
	if (nullptr != index)
		*index = rc - WAIT_OBJECT_0;

	return SUCCEED;
}
}  // namespace

long orv_thread_number()
{
	return static_cast<long>(GetCurrentThreadId());
}

unsigned long orv_process_id()
{
	return GetCurrentProcessId();
}

int orv_thread_create(orv_thread& thread, orv_thread_entry_t entry, void* arg, std::string& error)
{
	auto record = std::make_unique<start_record>(start_record{entry, arg});

	// _beginthreadex gives 0 on failure and tells why through errno and
	// _doserrno (the system's code, when the system refused the thread), not
	// through the thread's last error.
	errno = 0;
	_doserrno = 0;

	uintptr_t handle = _beginthreadex(nullptr, 0, thread_body, record.get(), 0, nullptr);

	if (0 == handle)
	{
		const unsigned long system_code = _doserrno;
		const int c_code = errno;

		thread.reset();
		error = 0 != system_code ? orv_system_error_text(system_code) : orv_errno_text(c_code);
		return FAIL;
	}

	record.release();  // the new thread owns it now
	thread = std::make_shared<orv_thread_state>();
	thread->handle = reinterpret_cast<HANDLE>(handle);

	return SUCCEED;
}

int orv_thread_wait(const orv_thread& thread, unsigned timeout_ms, std::string& error)
{
	return wait_handles(std::span<const orv_thread>(&thread, 1), true, timeout_ms, nullptr, error);
}

int orv_thread_wait_any(std::span<const orv_thread> threads, unsigned timeout_ms, std::size_t& index,
		std::string& error)
{
	return wait_handles(threads, false, timeout_ms, &index, error);
}

int orv_thread_wait_all(std::span<const orv_thread> threads, unsigned timeout_ms, std::string& error)
{
	return wait_handles(threads, true, timeout_ms, nullptr, error);
}

unsigned orv_join_thread(orv_thread& thread)
{
	std::string error;

	if (SUCCEED != orv_thread_wait(thread, ORV_WAIT_INFINITE, error))
	{
		orv_print_stderr("Error on thread waiting. [%s]", error.c_str());
		return 0;
	}

	DWORD code = 0;

	if (0 == GetExitCodeThread(thread->handle, &code))
	{
		orv_print_stderr("Error on thread exit code receiving. [%s]", orv_system_error_text(GetLastError()));
		return 0;
	}

	// The handle is taken out of the shared state before it is closed. Other copies of the thread
	// then hold null and are refused by later calls, and the destructor cannot close the same
	// handle twice.
	HANDLE handle = thread->handle;

	thread->handle = nullptr;
	thread.reset();

	if (0 == CloseHandle(handle))
	{
		orv_print_stderr("Error on thread closing. [%s]", orv_system_error_text(GetLastError()));
		return 0;
	}

	return code;
}

int orv_thread_request_end(const orv_thread& thread, std::string& error)
{
	if (nullptr == thread || nullptr == thread->handle)
	{
		error = orv_system_error_text(ERROR_INVALID_HANDLE);
		return FAIL;
	}

	if (0 == QueueUserAPC(end_call, thread->handle, 0))
	{
		error = orv_system_error_text(GetLastError());
		return FAIL;
	}

	return SUCCEED;
}

orv_wake orv_sleep_alertable(unsigned ms)
{
	// The flag is never cleared, so once a request is delivered, later sleeps in this thread
	// return at once.
	if (end_delivered)
		return orv_wake::ended;

	ULONGLONG deadline = GetTickCount64() + ms;
	DWORD remaining = ORV_WAIT_INFINITE == ms ? INFINITE : ms;

	for (;;)
	{
		DWORD rc = SleepEx(remaining, TRUE);

		// Other calls queued to this thread also cut the sleep short.
		if (end_delivered)
			return orv_wake::ended;

		// Only WAIT_IO_COMPLETION means that a queued call woke the sleep; otherwise the time has
		// run out.
		if (WAIT_IO_COMPLETION != rc)
			return orv_wake::timeout;

		if (INFINITE == remaining)
			continue;

		ULONGLONG now = GetTickCount64();

		if (now >= deadline)
			return orv_wake::timeout;

		// A sleep of 1000 ms cut short after 300 ms goes on for 700, so unrelated calls do not
		// stretch the total.
		remaining = static_cast<DWORD>(deadline - now);
	}
}

bool orv_thread_end_requested()
{
	return end_delivered;
}
