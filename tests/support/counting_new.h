// Counts every allocation of a test program: the bytes live now and the most
// that were live at once since the count was last restarted. The operators
// below replace the program's own, so exactly one source file of a test
// program includes this header.
#ifndef TESTS_SUPPORT_COUNTING_NEW_H
#define TESTS_SUPPORT_COUNTING_NEW_H

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace counting_new
{
namespace detail
{
// Each block carries its size in front of it, so that a release knows what
// it gives back; the header keeps the block aligned as the system's is.
constexpr size_t block_header = alignof(std::max_align_t);

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void* allocate(size_t size)
{
	void* raw = std::malloc(block_header + (0 == size ? 1 : size));

	if (nullptr == raw)
		return nullptr;

	std::memcpy(raw, &size, sizeof(size));

	const long long now = live += static_cast<long long>(size);
	long long seen = peak.load();

	while (now > seen && !peak.compare_exchange_weak(seen, now))
		;

	return static_cast<char*>(raw) + block_header;
}

inline void release(void* p)
{
	if (nullptr == p)
		return;

	char* raw = static_cast<char*>(p) - block_header;
	size_t size;

	std::memcpy(&size, raw, sizeof(size));
	live -= static_cast<long long>(size);
	std::free(raw);
}

// As the standard operator does: the new handler is called until it frees
// enough memory, and without one the allocation throws.
inline void* allocate_or_throw(size_t size)
{
	for (;;)
	{
		if (void* p = allocate(size))
			return p;

		std::new_handler handler = std::get_new_handler();

		if (nullptr == handler)
			throw std::bad_alloc();

		handler();
	}
}
}  // namespace detail

// The bytes allocated and not yet released.
inline long long live_bytes()
{
	return detail::live.load();
}

// Starts a new measure: the peak is what is live now.
inline void restart_peak()
{
	detail::peak = detail::live.load();
}

// The most bytes live at once since restart_peak().
inline long long peak_bytes()
{
	return detail::peak.load();
}
}  // namespace counting_new

void* operator new(size_t size)
{
	return counting_new::detail::allocate_or_throw(size);
}

void* operator new[](size_t size)
{
	return counting_new::detail::allocate_or_throw(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
	return counting_new::detail::allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
	return counting_new::detail::allocate(size);
}

void operator delete(void* p) noexcept
{
	counting_new::detail::release(p);
}

void operator delete[](void* p) noexcept
{
	counting_new::detail::release(p);
}

void operator delete(void* p, size_t) noexcept
{
	counting_new::detail::release(p);
}

void operator delete[](void* p, size_t) noexcept
{
	counting_new::detail::release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
	counting_new::detail::release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
	counting_new::detail::release(p);
}

#endif
