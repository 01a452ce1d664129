// The ring of values: averages over windows, growing, and the running sum.
#include "orvperf.h"

#include <gtest/gtest.h>

namespace
{
orv_perf_ring filled(int length, int from, int to)
{
	orv_perf_ring ring(length);

	for (int v = from; v <= to; v++)
		ring.push(v);

	return ring;
}

TEST(perf_ring, averages_the_newest_values_of_a_window)
{
	// 1..7 in a ring of 5 keeps 3..7.
	const orv_perf_ring ring = filled(5, 1, 7);

	EXPECT_EQ(5, ring.count());
	EXPECT_DOUBLE_EQ(5.0, ring.average(5));   // whole history
	EXPECT_DOUBLE_EQ(7.0, ring.average(1));
	EXPECT_DOUBLE_EQ(6.5, ring.average(2));
	EXPECT_DOUBLE_EQ(5.5, ring.average(4));   // wraps from index 0 to the end

	// A window longer than the values held averages what there is.
	const orv_perf_ring young = filled(10, 1, 3);
	EXPECT_DOUBLE_EQ(2.0, young.average(10));
	EXPECT_DOUBLE_EQ(2.0, young.average(5));
	EXPECT_DOUBLE_EQ(2.5, young.average(2));
}

TEST(perf_ring, growing_a_wrapped_ring_keeps_values_in_order)
{
	// 60 values then 10 more: the ring has wrapped, newest at index 9.
	orv_perf_ring ring = filled(60, 1, 70);
	ASSERT_EQ(9, ring.current());

	ring.grow(900);

	EXPECT_EQ(900, ring.length());
	EXPECT_EQ(60, ring.count());
	EXPECT_EQ(9, ring.current());
	EXPECT_DOUBLE_EQ(40.5, ring.average(900));  // 11..70
	EXPECT_DOUBLE_EQ(70.0, ring.average(1));
	EXPECT_DOUBLE_EQ(65.5, ring.average(10));   // 61..70, all before current
	EXPECT_DOUBLE_EQ(60.5, ring.average(20));   // 51..70, across the old end

	// New values fill the gap; the oldest are still met in order.
	for (int v = 71; v <= 75; v++)
		ring.push(v);

	EXPECT_EQ(65, ring.count());
	EXPECT_DOUBLE_EQ(43.0, ring.average(900));  // 11..75
	EXPECT_DOUBLE_EQ(73.0, ring.average(5));
	EXPECT_DOUBLE_EQ(11.0 + 64.0 / 2, ring.average(65));
}

TEST(perf_ring, an_unwrapped_ring_grows_in_place)
{
	orv_perf_ring ring = filled(10, 1, 4);

	ring.grow(20);
	ring.push(5);

	EXPECT_EQ(5, ring.count());
	EXPECT_DOUBLE_EQ(3.0, ring.average(20));
	EXPECT_DOUBLE_EQ(4.5, ring.average(2));
}

TEST(perf_ring, a_huge_value_that_left_does_not_spoil_the_sum)
{
	orv_perf_ring ring(900);

	ring.push(1e17);

	for (int i = 0; i < 900 * 3; i++)
		ring.push(1.0);

	// Subtracting 1e17 back out of a running sum loses every small value.
	EXPECT_DOUBLE_EQ(1.0, ring.average(900));
}

TEST(perf_ring, clear_empties_it)
{
	orv_perf_ring ring = filled(3, 1, 5);

	ring.clear();
	EXPECT_EQ(0, ring.count());
	EXPECT_EQ(-1, ring.current());

	ring.push(8);
	EXPECT_DOUBLE_EQ(8.0, ring.average(3));
}
}  // namespace
