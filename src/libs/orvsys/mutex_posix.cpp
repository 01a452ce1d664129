// Native mutexes: robust recursive pthread mutexes in a process-wide
// registry, where creating an existing name gives the same mutex. The names
// carry the process identifier, so a registry local to the process has the
// same reach as the system-wide names of the Windows build. Robustness lets an
// abandoned mutex (its owner thread ended holding it) be detected, and
// recursion matches the Windows mutex.
#include "orvsys.h"

#include "mutex_internal.h"

#include "orvcommon.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
struct native_mutex
{
	pthread_mutex_t handle;
	std::string name;  // empty for an unnamed mutex
	int references = 1;
};

std::mutex registry_lock;
std::vector<std::unique_ptr<native_mutex>> registry;

int init_mutex(native_mutex& mutex)
{
	pthread_mutexattr_t attr;
	int rc;

	if (0 != (rc = pthread_mutexattr_init(&attr)))
		return rc;

	if (0 == (rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE)) &&
			0 == (rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST)))
	{
		rc = pthread_mutex_init(&mutex.handle, &attr);
	}

	pthread_mutexattr_destroy(&attr);

	return rc;
}
}  // namespace

int orv_lock_create(orv_mutex_t* mutex, const char* name)
{
	std::lock_guard<std::mutex> guard(registry_lock);

	if (nullptr != name)
	{
		auto it = std::find_if(registry.begin(), registry.end(),
				[&](const std::unique_ptr<native_mutex>& entry) { return entry->name == name; });

		if (registry.end() != it)
		{
			(*it)->references++;
			*mutex = it->get();
			return SUCCEED;
		}
	}

	auto entry = std::make_unique<native_mutex>();

	if (nullptr != name)
		entry->name = name;

	if (int rc = init_mutex(*entry); 0 != rc)
	{
		orv_print_stderr("error on mutex creating: %s", orv_system_error_text(static_cast<unsigned long>(rc)));
		return FAIL;
	}

	*mutex = entry.get();
	registry.push_back(std::move(entry));

	return SUCCEED;
}

void orv_lock_acquire(const char* file, int line, orv_mutex_t mutex)
{
	if (ORV_MUTEX_NULL == mutex)
		return;

	int rc = pthread_mutex_lock(&static_cast<native_mutex*>(mutex)->handle);

	if (0 == rc)
		return;

	if (EOWNERDEAD == rc)
		orv_mutex_fatal(orv_internal_error_text(file, line));

	orv_mutex_fatal(orv_format("[file:'%s',line:%d] lock failed: %s", file, line,
			orv_system_error_text(static_cast<unsigned long>(rc))));
}

void orv_lock_release(const char* file, int line, orv_mutex_t mutex)
{
	if (ORV_MUTEX_NULL == mutex)
		return;

	if (int rc = pthread_mutex_unlock(&static_cast<native_mutex*>(mutex)->handle); 0 != rc)
	{
		orv_mutex_fatal(orv_format("[file:'%s',line:%d] unlock failed: %s", file, line,
				orv_system_error_text(static_cast<unsigned long>(rc))));
	}
}

int orv_lock_destroy(orv_mutex_t* mutex)
{
	if (ORV_MUTEX_NULL == *mutex)
		return SUCCEED;

	std::lock_guard<std::mutex> guard(registry_lock);
	auto* target = static_cast<native_mutex*>(*mutex);
	auto it = std::find_if(registry.begin(), registry.end(),
			[&](const std::unique_ptr<native_mutex>& entry) { return entry.get() == target; });

	*mutex = ORV_MUTEX_NULL;

	if (registry.end() == it)
	{
		orv_print_stderr("error on mutex destroying: %s", orv_system_error_text(EINVAL));
		return FAIL;
	}

	if (0 < --(*it)->references)
		return SUCCEED;

	int rc = pthread_mutex_destroy(&target->handle);

	registry.erase(it);

	if (0 != rc)
	{
		orv_print_stderr("error on mutex destroying: %s", orv_system_error_text(static_cast<unsigned long>(rc)));
		return FAIL;
	}

	return SUCCEED;
}
