// The fake performance data helper used by tests and benchmarks.
#include "orv_pdh.h"

#include "orvcommon.h"

namespace
{
// Plays back scripted samples through the same interface as the system's helper, so the code above
// it runs without real performance data. A test first scripts paths, names and failures. Callers
// then open a query, add counters, collect, read raw values and calculate, in that order. Each
// collect moves the query's counters one sample on, and get_raw() and calculate() work from the
// sample it left. Handles are plain counted numbers looked up in maps, and one mutex guards all
// the state.
orv_pdh_counter to_counter(uintptr_t id)
{
	return reinterpret_cast<orv_pdh_counter>(id);
}

uintptr_t to_id(void* handle)
{
	return reinterpret_cast<uintptr_t>(handle);
}
}  // namespace

// An existing path is overwritten in place. Counters already open on it point at this entry, so
// they go on with the new samples from the position they had reached, and the count of calculate
// calls is kept.
void orv_pdh_fake::add_path(const std::string& path, std::vector<orv_pdh_fake_sample> samples, bool rate)
{
	std::lock_guard<std::mutex> guard(lock_);
	script& s = paths_[path];
	s.samples = std::move(samples);
	s.rate = rate;
}

void orv_pdh_fake::add_path_values(const std::string& path, const std::vector<int64_t>& values, bool rate)
{
	std::vector<orv_pdh_fake_sample> samples;

	// The two remaining fields are 0, so such a sample brings no error of its own.
	for (int64_t value : values)
		samples.push_back({value, 0, 0});

	add_path(path, std::move(samples), rate);
}

// The status set here overrides the check for a known path, in both directions. Setting 0 for an
// unscripted path makes validate_path() accept it, though add_counter() still refuses it.
void orv_pdh_fake::set_validate_status(const std::string& path, orv_pdh_status status)
{
	std::lock_guard<std::mutex> guard(lock_);
	validate_[path] = status;
}

void orv_pdh_fake::set_name(unsigned index, const std::string& name)
{
	std::lock_guard<std::mutex> guard(lock_);
	names_[index] = name;
}

void orv_pdh_fake::set_localized_path(const std::string& english, const std::string& localized)
{
	std::lock_guard<std::mutex> guard(lock_);
	localized_[english] = localized;
}

// A positive count fails that many calls, a negative one fails every call until it is replaced,
// and 0 switches the failure off.
void orv_pdh_fake::fail(orv_pdh_call call, orv_pdh_status status, int count)
{
	std::lock_guard<std::mutex> guard(lock_);
	failures_[call] = {status, count};
}

int orv_pdh_fake::open_queries() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return static_cast<int>(queries_.size());
}

int orv_pdh_fake::open_counters() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return static_cast<int>(counters_.size());
}

int orv_pdh_fake::calculate_calls(const std::string& path) const
{
	std::lock_guard<std::mutex> guard(lock_);
	auto it = paths_.find(path);
	return paths_.end() == it ? 0 : it->second.calculate_calls;
}

int orv_pdh_fake::lookup_calls() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return lookups_;
}

int orv_pdh_fake::collect_calls() const
{
	std::lock_guard<std::mutex> guard(lock_);
	return collects_;
}

// Called with lock_ already held; the mutex is not recursive, so locking here would hang. With a
// count of 2 the next two calls fail and the third goes through. The status is written only when
// the result is true.
bool orv_pdh_fake::failing(orv_pdh_call call, orv_pdh_status& status)
{
	auto it = failures_.find(call);

	if (failures_.end() == it || 0 == it->second.count)
		return false;

	status = it->second.status;

	if (0 < it->second.count)
		it->second.count--;

	return true;
}

orv_pdh_status orv_pdh_fake::open_query(orv_pdh_query& query)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	if (failing(orv_pdh_call::open_query, status))
		return status;

	// Queries and counters draw from the same sequence and numbers are not reused, so a closed
	// handle is answered with ORV_PDH_INVALID_HANDLE instead of reaching a newer object.
	const uintptr_t id = next_handle_++;
	queries_[id] = {};
	query = to_counter(id);
	return 0;
}

orv_pdh_status orv_pdh_fake::close_query(orv_pdh_query query)
{
	std::lock_guard<std::mutex> guard(lock_);
	auto it = queries_.find(to_id(query));

	if (queries_.end() == it)
		return ORV_PDH_INVALID_HANDLE;

	// Closing a query releases its counters.
	for (uintptr_t id : it->second.counters)
		counters_.erase(id);

	queries_.erase(it);
	return 0;
}

orv_pdh_status orv_pdh_fake::add_counter(orv_pdh_query query, const std::string& path, orv_pdh_counter& handle)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	if (failing(orv_pdh_call::add_counter, status))
		return status;

	auto q = queries_.find(to_id(query));

	if (queries_.end() == q)
		return ORV_PDH_INVALID_HANDLE;

	auto p = paths_.find(path);

	if (paths_.end() == p)
		return ORV_PDH_CSTATUS_NO_COUNTER;

	const uintptr_t id = next_handle_++;
	counter& c = counters_[id];
	c.query = to_id(query);
	// This points into paths_, so the entry must stay at its address for as long as the counter is
	// open.
	c.path = &p->second;
	q->second.counters.push_back(id);
	handle = to_counter(id);
	return 0;
}

orv_pdh_status orv_pdh_fake::remove_counter(orv_pdh_counter handle)
{
	std::lock_guard<std::mutex> guard(lock_);
	auto it = counters_.find(to_id(handle));

	if (counters_.end() == it)
		return ORV_PDH_INVALID_HANDLE;

	auto q = queries_.find(it->second.query);

	// The query's list must lose the id too: collect() looks ids up with operator[], which would
	// create an empty counter with no path for a stale one.
	if (queries_.end() != q)
		std::erase(q->second.counters, it->first);

	counters_.erase(it);
	return 0;
}

orv_pdh_status orv_pdh_fake::validate_path(const std::string& path)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	if (failing(orv_pdh_call::validate_path, status))
		return status;

	auto v = validate_.find(path);

	if (validate_.end() != v)
		return v->second;

	return paths_.contains(path) ? 0 : ORV_PDH_CSTATUS_NO_COUNTER;
}

orv_pdh_status orv_pdh_fake::collect(orv_pdh_query query)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	// Counted before the failure check, so scripted failures show up in collect_calls() as well.
	collects_++;

	if (failing(orv_pdh_call::collect, status))
		return status;

	auto q = queries_.find(to_id(query));

	if (queries_.end() == q)
		return ORV_PDH_INVALID_HANDLE;

	if (q->second.counters.empty())
		return ORV_PDH_NO_DATA;

	// The time stamp is the number of this query's collections, not a clock, which makes rates
	// exact and repeatable. Failed collects and those without counters do not advance it.
	const int64_t now = ++q->second.collections;

	for (uintptr_t id : q->second.counters)
	{
		counter& c = counters_[id];
		const std::vector<orv_pdh_fake_sample>& samples = c.path->samples;

		if (samples.empty())
			continue;

		// Past the end the last sample repeats: with 3 samples and next at 5, index 2 is used.
		c.current = samples[c.next < samples.size() ? c.next : samples.size() - 1];
		c.next++;
		c.collected = true;
		c.time_stamp = now;
	}

	return 0;
}

orv_pdh_status orv_pdh_fake::get_raw(orv_pdh_counter handle, orv_pdh_raw& raw)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	if (failing(orv_pdh_call::get_raw, status))
		return status;

	auto it = counters_.find(to_id(handle));

	if (counters_.end() == it)
		return ORV_PDH_INVALID_HANDLE;

	const counter& c = it->second;

	raw = {};
	// The call itself succeeds before the first collect; the missing sample is reported only in
	// raw.status, so callers must check both.
	raw.status = c.collected ? c.current.raw_status : ORV_PDH_CSTATUS_INVALID_DATA;
	raw.time_stamp = c.time_stamp;
	raw.first = c.current.value;
	raw.second = c.time_stamp;
	raw.needs_previous = c.path->rate;
	return 0;
}

orv_pdh_status orv_pdh_fake::calculate(orv_pdh_counter handle, const orv_pdh_raw& newest, const orv_pdh_raw& previous,
		orv_pdh_value& value)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;
	auto it = counters_.find(to_id(handle));

	if (counters_.end() == it)
		return ORV_PDH_INVALID_HANDLE;

	it->second.path->calculate_calls++;

	if (failing(orv_pdh_call::calculate, status))
		return status;

	// A scripted calculation error comes from the sample collected last, whichever raw values the
	// caller passes in.
	if (0 != it->second.current.calc_status)
		return it->second.current.calc_status;

	value = {};

	if (!it->second.path->rate)
	{
		value.value = static_cast<double>(newest.first);
		return 0;
	}

	// Equal stamps would divide by zero. This happens when the same sample is passed as newest and
	// previous.
	if (newest.time_stamp <= previous.time_stamp)
	{
		value.status = ORV_PDH_CSTATUS_INVALID_DATA;
		return 0;
	}

	// Change per collection: 100 at stamp 1 and 130 at stamp 2 give 30, while 130 at stamp 3 gives
	// 15, because one collection was missed.
	value.value = static_cast<double>(newest.first - previous.first) /
			static_cast<double>(newest.time_stamp - previous.time_stamp);

	// A counter that went from 130 to 100 yields -30; the call returns 0 and the problem is told
	// by value.status alone.
	if (0 > value.value)
		value.status = ORV_PDH_CALC_NEGATIVE_VALUE;

	return 0;
}

orv_pdh_status orv_pdh_fake::lookup_name(unsigned index, std::string& name)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	lookups_++;

	if (failing(orv_pdh_call::lookup_name, status))
		return status;

	auto it = names_.find(index);

	if (names_.end() == it)
		return ORV_PDH_CSTATUS_NO_OBJECT;

	name = it->second;
	return 0;
}

orv_pdh_status orv_pdh_fake::localize_path(const std::string& english, std::string& localized)
{
	std::lock_guard<std::mutex> guard(lock_);
	orv_pdh_status status;

	if (failing(orv_pdh_call::localize_path, status))
		return status;

	auto it = localized_.find(english);

	if (localized_.end() == it)
		return ORV_PDH_CSTATUS_NO_OBJECT;

	localized = it->second;
	return 0;
}

std::string orv_pdh_fake::error_text(orv_pdh_status status)
{
	return orv_format("PDH status 0x%08X", static_cast<unsigned>(status));
}
