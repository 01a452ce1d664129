// Growable vectors: of pointers, of pointer pairs, and of owned texts.
#ifndef ORVALGO_H
#define ORVALGO_H

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orvcommon.h"

// Memory routines of a vector (the memory wrappers by default).
struct orv_array_memory
{
	void* (*allocate)(const char* file, int line, void* old, size_t size);
	void* (*reallocate)(const char* file, int line, void* old, size_t size);
	void (*release)(void* ptr);
};

inline constexpr orv_array_memory orv_default_array_memory = {orv_malloc, orv_realloc, orv_free};

// Logs "removing a non-existent element at index %d" at critical level and
// ends the process with status 1.
[[noreturn]] void orv_array_bad_index(int index);

// A growable vector of trivially copyable elements with the product's fixed
// rules: the first element allocates room for 32; a full vector grows to the
// larger of capacity * 3 / 2 and capacity + 1; removal by index moves the last
// element into the gap (order is not kept), and an index outside 0..count-1
// ends the process. Each vector belongs to one thread.
template <typename T>
class orv_basic_array
{
	static_assert(std::is_trivially_copyable_v<T>);

public:
	explicit orv_basic_array(const orv_array_memory& memory = orv_default_array_memory) : memory_(memory)
	{
	}

	~orv_basic_array()
	{
		destroy();
	}

	orv_basic_array(const orv_basic_array&) = delete;
	orv_basic_array& operator=(const orv_basic_array&) = delete;

	T* values()
	{
		return values_;
	}

	const T* values() const
	{
		return values_;
	}

	int count() const
	{
		return count_;
	}

	int allocated() const
	{
		return allocated_;
	}

	T& operator[](int index)
	{
		return values_[index];
	}

	const T& operator[](int index) const
	{
		return values_[index];
	}

	T* begin()
	{
		return values_;
	}

	T* end()
	{
		return values_ + count_;
	}

	const T* begin() const
	{
		return values_;
	}

	const T* end() const
	{
		return values_ + count_;
	}

	// Makes room for at least n elements.
	void reserve(int n)
	{
		if (n <= allocated_)
			return;

		size_t bytes = static_cast<size_t>(n) * sizeof(T);
		void* memory = nullptr == values_ ? memory_.allocate(__FILE__, __LINE__, nullptr, bytes) :
				memory_.reallocate(__FILE__, __LINE__, values_, bytes);

		values_ = static_cast<T*>(memory);
		allocated_ = n;
	}

	void append(const T& value)
	{
		if (count_ == allocated_)
		{
			int grown = allocated_ * 3 / 2;

			reserve(0 == allocated_ ? initial_capacity : (grown > allocated_ + 1 ? grown : allocated_ + 1));
		}

		values_[count_++] = value;
	}

	void remove(int index)
	{
		if (0 > index || index >= count_)
			orv_array_bad_index(index);

		values_[index] = values_[--count_];
	}

	void clear()
	{
		count_ = 0;
	}

	// Calls release_element on every element, then clears.
	template <typename F>
	void clear_ext(F release_element)
	{
		for (int i = 0; i < count_; i++)
			release_element(values_[i]);

		count_ = 0;
	}

	// Frees the storage and resets the vector.
	void destroy()
	{
		if (nullptr != values_)
			memory_.release(values_);

		values_ = nullptr;
		count_ = 0;
		allocated_ = 0;
	}

private:
	static constexpr int initial_capacity = 32;

	orv_array_memory memory_;
	T* values_ = nullptr;
	int count_ = 0;
	int allocated_ = 0;
};

using orv_pointer_array = orv_basic_array<void*>;

struct orv_pointer_pair
{
	void* first;
	void* second;
};

using orv_pointer_pair_array = orv_basic_array<orv_pointer_pair>;

// A null-terminated array of owned texts, for interfaces that take argv-style
// lists.
class orv_text_array
{
public:
	size_t size() const
	{
		return texts_.size();
	}

	const std::string& operator[](size_t index) const
	{
		return texts_[index];
	}

	// The texts followed by a null pointer; valid until the next change.
	const char* const* data() const;

private:
	friend void orv_text_array_init(orv_text_array& array);
	friend void orv_text_array_add(orv_text_array& array, std::string_view text);
	friend void orv_text_array_free(orv_text_array& array);

	std::vector<std::string> texts_;
	mutable std::vector<const char*> pointers_;
};

void orv_text_array_init(orv_text_array& array);
void orv_text_array_add(orv_text_array& array, std::string_view text);
void orv_text_array_free(orv_text_array& array);

#endif
