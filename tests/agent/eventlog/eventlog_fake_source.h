// A scripted event log for the event log monitoring tests: records are added,
// the log is cleared (numbering starts again at 1, as Windows does) or wraps
// (the oldest records disappear), and any call can be made to fail. Open
// handles are counted so that a check that leaves one open shows.
#ifndef EVENTLOG_FAKE_SOURCE_H
#define EVENTLOG_FAKE_SOURCE_H

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "eventlog_source.h"
#include "orvcommon.h"

namespace eventlog_test
{
struct fake_log
{
	eventlog_api api = eventlog_api::query;
	std::deque<eventlog_record> records;
	uint64_t next_number = 1;

	// Failures to script.
	bool fail_open = false;
	bool fail_query = false;
	const char* unbound_function = nullptr;  // open() reports this function missing
	std::set<uint64_t> unreadable;           // records whose read fails

	// What the sources did.
	int open_handles = 0;
	int opens = 0;
	int reads = 0;

	// Appends a record with the next number and returns it for more detail.
	eventlog_record& add(std::string message, std::string source = "Disk", unsigned level = 4,
			uint32_t event_id = 7)
	{
		eventlog_record& r = records.emplace_back();

		r.record_number = next_number++;
		r.timestamp = static_cast<uint32_t>(1700000000 + r.record_number);
		r.message = std::move(message);
		r.source = std::move(source);
		r.level = level;
		r.event_id = event_id;
		return r;
	}

	void clear()
	{
		records.clear();
		next_number = 1;
	}

	// The count oldest records are overwritten.
	void wrap(size_t count)
	{
		records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(count, records.size())));
	}

	// The first record whose number is greater than number.
	std::deque<eventlog_record>::const_iterator after(uint64_t number) const
	{
		return std::upper_bound(records.begin(), records.end(), number,
				[](uint64_t n, const eventlog_record& r) { return n < r.record_number; });
	}
};

inline fake_log& fake_eventlog()
{
	static fake_log log;
	return log;
}

class fake_source final : public eventlog_source
{
public:
	explicit fake_source(fake_log& log) : log_(log) {}
	~fake_source() override { close(); }

	eventlog_api api() const override { return log_.api; }

	int open(const std::string& name, eventlog_bounds& bounds, std::string& error) override
	{
		if (nullptr != log_.unbound_function)
		{
			error = log_.unbound_function;
			return EVENTLOG_NOT_BOUND;
		}

		if (log_.fail_open)
		{
			error = "log \"" + name + "\" cannot be opened";
			return FAIL;
		}

		if (!open_)
		{
			open_ = true;
			log_.open_handles++;
		}
		log_.opens++;

		bounds.count = log_.records.size();
		bounds.oldest = log_.records.empty() ? 0 : log_.records.front().record_number;
		if (!log_.records.empty())
			bounds.first_id = log_.records.front().record_number;

		return SUCCEED;
	}

	int read(uint64_t number, eventlog_record& record, std::string& error) override
	{
		log_.reads++;

		auto it = log_.after(number - 1);

		if (log_.records.end() == it || it->record_number != number || 0 != log_.unreadable.count(number))
		{
			error = "record " + std::to_string(number) + " cannot be read";
			return FAIL;
		}

		record = *it;
		return SUCCEED;
	}

	int query_after(uint64_t lastlogsize, std::string& error) override
	{
		if (log_.fail_query)
		{
			error = "query refused";
			return FAIL;
		}

		position_ = lastlogsize;
		return SUCCEED;
	}

	int next(eventlog_record& record, bool& found, std::string& error) override
	{
		log_.reads++;
		found = false;

		auto it = log_.after(position_);

		if (log_.records.end() == it)
			return SUCCEED;

		position_ = it->record_number;

		if (0 != log_.unreadable.count(position_))
		{
			error = "event " + std::to_string(position_) + " cannot be rendered";
			return FAIL;
		}

		record = *it;
		found = true;
		return SUCCEED;
	}

	void close() override
	{
		if (open_)
		{
			open_ = false;
			log_.open_handles--;
		}
	}

	const char* library() const override { return "wevtapi.dll"; }

private:
	fake_log& log_;
	bool open_ = false;
	uint64_t position_ = 0;
};

// The factory that active-checks settings take.
inline std::unique_ptr<eventlog_source> make_fake_source()
{
	return std::make_unique<fake_source>(fake_eventlog());
}

// A fresh log of the given interface.
inline fake_log& reset_fake_eventlog(eventlog_api api)
{
	fake_eventlog() = fake_log{};
	fake_eventlog().api = api;
	return fake_eventlog();
}
}  // namespace eventlog_test

#endif
