// The ring of one counter's last values, with a running sum for the average
// over the whole history. Included by orvperf.h.
#ifndef ORV_PERF_RING_H
#define ORV_PERF_RING_H

#include <cstddef>
#include <vector>

class orv_perf_ring
{
public:
	explicit orv_perf_ring(int length);

	// Stores value as the newest, dropping the oldest when the ring is full.
	void push(double value);
	// The mean of the newest min(count, window) values; the full history in
	// O(1), a shorter window in O(window). Only for a ring with values.
	double average(int window) const;
	// Makes room for length values (longer than now) and keeps the values
	// in order, so that walking back from the newest still meets them.
	void grow(int length);
	void clear();

	int length() const { return static_cast<int>(values_.size()); }
	int count() const { return count_; }
	int current() const { return current_; }
	// Bytes held by the values.
	std::size_t memory() const { return values_.capacity() * sizeof(double); }

private:
	std::vector<double> values_;
	int current_ = -1;  // index of the newest value; -1 when empty
	int count_ = 0;
	double sum_ = 0.0;
};

#endif
