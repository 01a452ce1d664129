// Ring of values and its averages.
#include "orv_perf_ring.h"

#include <algorithm>

orv_perf_ring::orv_perf_ring(int length) : values_(static_cast<std::size_t>(std::max(length, 1)), 0.0)
{
}

void orv_perf_ring::push(double value)
{
	const int length = static_cast<int>(values_.size());

	current_ = (current_ + 1) % length;

	if (count_ == length)
		sum_ -= values_[current_];
	else
		count_++;

	values_[current_] = value;

	// Subtracting each value that leaves lets rounding errors pile up, and a
	// huge value that has left can wipe out everything smaller in the sum
	// for good. Adding the ring up afresh once per turn bounds both, at the
	// cost of one pass per length values.
	if (count_ == length && current_ == length - 1)
	{
		sum_ = 0.0;
		for (double v : values_)
			sum_ += v;
	}
	else
		sum_ += value;
}

double orv_perf_ring::average(int window) const
{
	const int length = static_cast<int>(values_.size());

	if (0 == count_)
		return 0.0;

	if (window >= length)
		return sum_ / count_;

	const int n = std::min(count_, std::max(window, 1));
	double sum = 0.0;
	int index = current_;

	for (int i = 0; i < n; i++)
	{
		sum += values_[index];
		index = 0 == index ? length - 1 : index - 1;
	}

	return sum / n;
}

void orv_perf_ring::grow(int length)
{
	const int old_length = static_cast<int>(values_.size());

	if (length <= old_length)
		return;

	values_.resize(static_cast<std::size_t>(length), 0.0);

	// A ring that has wrapped holds older values after current: they move to
	// the end of the longer array.
	if (count_ == old_length && current_ < old_length - 1)
	{
		const int tail = old_length - current_ - 1;
		std::copy_backward(values_.begin() + current_ + 1, values_.begin() + old_length, values_.end());
		std::fill(values_.begin() + current_ + 1, values_.end() - tail, 0.0);
	}
}

void orv_perf_ring::clear()
{
	current_ = -1;
	count_ = 0;
	sum_ = 0.0;
}
