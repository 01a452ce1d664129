/*
 * Checks the growable arrays of pointers, pointer pairs and texts: how capacity grows, how removal
 * fills the gap, what clearing, destroying and the destructor give back, and the null pointer that
 * ends the text list. Small integers cast to pointers stand for elements where only identity
 * counts, and contents() turns them back for comparison. The memory test hands its own routines to
 * the array and reads counters kept at file scope, so it has to reset them first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvalgo.h"

namespace
{
void* as_pointer(intptr_t value)
{
	return reinterpret_cast<void*>(value);
}

std::vector<intptr_t> contents(const orv_pointer_array& array)
{
	std::vector<intptr_t> out;

	for (void* p : array)
		out.push_back(reinterpret_cast<intptr_t>(p));

	return out;
}

TEST(pointer_array, grows_0_32_48_72)
{
	orv_pointer_array array;
	std::vector<int> capacities = {array.allocated()};

	for (int i = 0; i < 110; i++)
	{
		array.append(as_pointer(i));

		if (capacities.back() != array.allocated())
			capacities.push_back(array.allocated());
	}

	// The first append takes 32 places, and a full array then grows to 3/2 of its size: 48, 72,
	// 108, and 162 for the 109th element.
	EXPECT_EQ((std::vector<int>{0, 32, 48, 72, 108, 162}), capacities);
	ASSERT_EQ(110, array.count());

	for (int i = 0; i < 110; i++)
		ASSERT_EQ(as_pointer(i), array[i]);
}

TEST(pointer_array, small_capacity_grows_by_at_least_one)
{
	orv_pointer_array array;
	std::vector<int> capacities;

	// Bypasses the first step of 32. After capacity 2, 2 * 3 / 2 is 3, 3 * 3 / 2 is 4 and 4 * 3 /
	// 2 is 6, which also holds the sixth element.
	array.reserve(1);

	for (int i = 0; i < 7; i++)
	{
		array.append(as_pointer(i));
		capacities.push_back(array.allocated());
	}

	// 1 * 3 / 2 is 1, so the capacity + 1 rule takes over.
	EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6, 6, 9}), capacities);
}

TEST(pointer_array, removal_moves_the_last_element_into_the_gap)
{
	orv_pointer_array array;

	for (intptr_t i = 1; i <= 5; i++)
		array.append(as_pointer(i));

	// Index 1 receives the last element, 5, so the order is not kept. Removing index 3 next takes
	// the last element itself and nothing moves.
	array.remove(1);
	EXPECT_EQ((std::vector<intptr_t>{1, 5, 3, 4}), contents(array));
	array.remove(3);
	EXPECT_EQ((std::vector<intptr_t>{1, 5, 3}), contents(array));
	array.remove(0);
	EXPECT_EQ((std::vector<intptr_t>{3, 5}), contents(array));
	array.remove(0);
	array.remove(0);
	EXPECT_EQ(0, array.count());
	EXPECT_EQ(32, array.allocated());
}

TEST(pointer_array_DeathTest, removing_outside_the_elements_ends_the_process)
{
	orv_pointer_array array;

	array.append(as_pointer(1));
	array.append(as_pointer(2));

	// EXPECT_EXIT runs the statement in a child process, so the array here still has both elements
	// for the next check.
	EXPECT_EXIT(array.remove(2), testing::ExitedWithCode(1), "removing a non-existent element at index 2");
	EXPECT_EXIT(array.remove(-1), testing::ExitedWithCode(1), "removing a non-existent element at index -1");
	array.clear();
	EXPECT_EXIT(array.remove(0), testing::ExitedWithCode(1), "removing a non-existent element at index 0");
}

int allocations, reallocations, releases, element_releases;

void* count_allocate(const char* file, int line, void* old, size_t size)
{
	allocations++;
	return orv_malloc(file, line, old, size);
}

void* count_reallocate(const char* file, int line, void* old, size_t size)
{
	reallocations++;
	return orv_realloc(file, line, old, size);
}

void count_release(void* ptr)
{
	releases++;
	std::free(ptr);
}

TEST(pointer_array, clearing_releasing_and_destroying_with_own_memory_routines)
{
	allocations = reallocations = releases = element_releases = 0;

	{
		orv_pointer_array array(orv_array_memory{count_allocate, count_reallocate, count_release});

		for (int i = 0; i < 40; i++)
			array.append(orv_malloc(__FILE__, __LINE__, nullptr, 16));

		// Forty elements need 32 places and then 48: one allocation and one reallocation.
		EXPECT_EQ(1, allocations);
		EXPECT_EQ(1, reallocations);

		array.clear_ext(
				[](void* p)
				{
					element_releases++;
					std::free(p);
				});
		EXPECT_EQ(40, element_releases);
		EXPECT_EQ(0, array.count());
		EXPECT_EQ(48, array.allocated());

		// This pointer is not from the heap: clear() only forgets the elements and must not
		// release them.
		array.append(as_pointer(1));
		array.clear();
		EXPECT_EQ(0, array.count());
		EXPECT_EQ(40, element_releases);

		array.destroy();
		EXPECT_EQ(1, releases);
		EXPECT_EQ(0, array.allocated());
		EXPECT_EQ(nullptr, array.values());

		// The array stays usable after destroy() and starts again with a fresh allocation of 32.
		array.append(as_pointer(2));
		EXPECT_EQ(32, array.allocated());
		EXPECT_EQ(2, allocations);
	}

	EXPECT_EQ(2, releases) << "the destructor releases the storage";
}

TEST(pointer_pair_array, same_rules_for_pairs)
{
	orv_pointer_pair_array pairs;

	for (intptr_t i = 0; i < 33; i++)
		pairs.append({as_pointer(i), as_pointer(-i)});

	EXPECT_EQ(48, pairs.allocated());
	EXPECT_EQ(16u, sizeof(orv_pointer_pair));

	pairs.remove(0);
	EXPECT_EQ(32, pairs.count());
	EXPECT_EQ(as_pointer(32), pairs[0].first);
	EXPECT_EQ(as_pointer(-32), pairs[0].second);
	EXPECT_EQ(as_pointer(1), pairs[1].first);
}

TEST(text_array, null_terminated_owned_texts)
{
	orv_text_array array;

	orv_text_array_init(array);
	EXPECT_EQ(nullptr, array.data()[0]);

	std::vector<std::string> expected;

	for (int i = 0; i < 100; i++)
	{
		std::string text = "text " + std::to_string(i);

		expected.push_back(text);
		orv_text_array_add(array, text);
	}

	const char* const* items = array.data();

	ASSERT_EQ(100u, array.size());

	for (size_t i = 0; i < expected.size(); i++)
		ASSERT_STREQ(expected[i].c_str(), items[i]) << i;

	// The slot after the last text is null, so C code can walk the list without a count.
	EXPECT_EQ(nullptr, items[100]);
	EXPECT_EQ("text 7", array[7]);

	orv_text_array_free(array);
	EXPECT_EQ(0u, array.size());
	EXPECT_EQ(nullptr, array.data()[0]);
}
}  // namespace
