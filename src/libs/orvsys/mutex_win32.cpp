// Windows mutexes: kernel mutex objects, named in the session's namespace.
#include "orvsys.h"

#include "mutex_internal.h"

#include "orvcommon.h"

#include <windows.h>

#include <cstdlib>

int orv_lock_create(orv_mutex_t* mutex, const char* name)
{
	std::wstring wide_name;

	if (nullptr != name)
		wide_name = orv_utf8_to_wide(name);

	// FALSE leaves the new mutex unowned. For a name that already exists this returns another
	// handle to the same mutex, so each successful create needs its own orv_lock_destroy().
	HANDLE handle = CreateMutexW(nullptr, FALSE, nullptr != name ? wide_name.c_str() : nullptr);

	if (nullptr == handle)
	{
		orv_print_stderr("error on mutex creating: %s", orv_system_error_text(GetLastError()));
		return FAIL;
	}

	*mutex = handle;

	return SUCCEED;
}

void orv_lock_acquire(const char* file, int line, orv_mutex_t mutex)
{
	if (ORV_MUTEX_NULL == mutex)
		return;

	switch (WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE))
	{
		case WAIT_OBJECT_0:
			return;
		case WAIT_ABANDONED:
			// Windows has already given this thread ownership here, but the previous owner ended
			// without releasing. No break is needed, since orv_mutex_fatal() does not return.
			orv_mutex_fatal(orv_internal_error_text(file, line));
		default:
			orv_mutex_fatal(orv_format("[file:'%s',line:%d] lock failed: %s", file, line,
					orv_system_error_text(GetLastError())));
	}
}

void orv_lock_release(const char* file, int line, orv_mutex_t mutex)
{
	if (ORV_MUTEX_NULL == mutex)
		return;

	if (0 == ReleaseMutex(static_cast<HANDLE>(mutex)))
	{
		orv_mutex_fatal(orv_format("[file:'%s',line:%d] unlock failed: %s", file, line,
				orv_system_error_text(GetLastError())));
	}
}

int orv_lock_destroy(orv_mutex_t* mutex)
{
	if (ORV_MUTEX_NULL == *mutex)
		return SUCCEED;

	// The slot is emptied before the close, so it ends up null even when CloseHandle() fails, and
	// a second destroy of it just gives SUCCEED.
	HANDLE handle = static_cast<HANDLE>(*mutex);

	*mutex = ORV_MUTEX_NULL;

	if (0 == CloseHandle(handle))
	{
		orv_print_stderr("error on mutex destroying: %s", orv_system_error_text(GetLastError()));
		return FAIL;
	}

	return SUCCEED;
}
