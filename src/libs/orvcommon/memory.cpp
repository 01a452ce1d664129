// Allocation that never returns failure: each wrapper tries up to 10 times and
// then ends the process with a critical message naming the caller's file and
// line. operator new gets the same treatment through a new handler.
#include "orvcommon.h"

#include <cinttypes>
#include <cstdlib>
#include <new>

#include "common_log.h"

namespace
{
constexpr int allocation_tries = 10;

// The one place where this library ends the process. A caller that asked
// for memory has no way on without it, and a failure path at every
// allocation would be code that never runs; so the message is logged at
// critical level and the process ends with status 1. The message is built
// in a fixed buffer: the heap is what failed.
[[noreturn]] void end_process_out_of_memory(const char* message)
{
	orv_common_log(LOG_LEVEL_CRIT, "%s", message);
	std::exit(EXIT_FAILURE);
}

[[noreturn]] void out_of_memory(const char* file, int line, const char* wrapper, uint64_t size)
{
	char message[4096];

	orv_format_bounded(message, sizeof(message), "[file:%s,line:%d] %s: out of memory. Requested %" PRIu64
			" bytes.", file, line, wrapper, size);
	end_process_out_of_memory(message);
}

void warn_already_allocated(const char* file, int line, const char* wrapper)
{
	orv_common_log(LOG_LEVEL_CRIT,
			"[file:%s,line:%d] %s: allocating already allocated memory. Please report this to Orvane "
			"developers.",
			file, line, wrapper);
}

size_t at_least_one(size_t n)
{
	return 0 == n ? 1 : n;
}

[[noreturn]] void new_failed()
{
	end_process_out_of_memory("operator new: out of memory.");
}
}  // namespace

void* orv_malloc(const char* file, int line, void* old, size_t size)
{
	if (nullptr != old)
		warn_already_allocated(file, line, "orv_malloc");

	size = at_least_one(size);

	for (int i = 0; i < allocation_tries; i++)
	{
		if (void* ptr = std::malloc(size); nullptr != ptr)
			return ptr;
	}

	out_of_memory(file, line, "orv_malloc", size);
}

void* orv_realloc(const char* file, int line, void* old, size_t size)
{
	size = at_least_one(size);

	for (int i = 0; i < allocation_tries; i++)
	{
		if (void* ptr = std::realloc(old, size); nullptr != ptr)
			return ptr;
	}

	out_of_memory(file, line, "orv_realloc", size);
}

void orv_free(void* ptr)
{
	std::free(ptr);
}

void orv_install_new_handler()
{
	std::set_new_handler(new_failed);
}
