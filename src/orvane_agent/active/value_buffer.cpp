// Adding values to the buffer: the persistent half, and which element goes
// when the buffer is full.
#include "value_buffer.h"

#include <algorithm>
#include <cstring>

#include "orvlog.h"
#include "value_store.h"

value_buffer::value_buffer(const active_checks_settings& settings)
	: settings_(settings), elements_(static_cast<size_t>(std::max(settings.buffer_size, 2))),
	  lastsent_(settings.now())
{
}

value_buffer::~value_buffer()
{
	flush_pending(true);
}

bool value_buffer::uses_store() const
{
	return nullptr != settings_.store && settings_.store->writable();
}

const std::string& value_buffer::store_key(const char* server, unsigned short port)
{
	if (store_key_.empty())
		store_key_ = store_server_key(server, port);

	return store_key_;
}

int64_t value_buffer::total() const
{
	int64_t n = count_ + static_cast<int64_t>(pending_.size());

	if (nullptr != settings_.store && !store_key_.empty())
		n += settings_.store->count(store_key_);

	return n;
}

void value_buffer::flush_pending(bool force)
{
	if (pending_.empty())
		return;

	const int64_t now = settings_.now();

	// One transaction a second, or one for the batch about to go.
	if (!force && now == lastflush_)
		return;

	lastflush_ = now;

	if (std::string reason; nullptr != settings_.store && SUCCEED == settings_.store->add(store_key_, pending_, reason))
	{
		pending_.clear();
		return;
	}

	// The store can take no more: what waited for it goes to memory, by the
	// memory buffer's rules.
	std::vector<buffer_element> values;

	values.swap(pending_);
	for (buffer_element& el : values)
		store_in_memory(std::move(el));
}

int value_buffer::find_victim(const char* host, const char* key, bool persistent) const
{
	// Only non-persistent elements may go: a log line that waits in the
	// buffer must never be replaced, not even by a newer value of its own
	// item. An ordinary value replaces the oldest ordinary value of the same
	// item first.
	if (!persistent)
	{
		for (int i = 0; i < count_; i++)
		{
			const buffer_element& el = elements_[static_cast<size_t>(i)];

			if (0 == (el.flags & ACTIVE_FLAG_PERSISTENT) && el.host == host && el.key == key)
				return i;
		}
	}

	for (int i = 0; i < count_; i++)
	{
		if (0 == (elements_[static_cast<size_t>(i)].flags & ACTIVE_FLAG_PERSISTENT))
			return i;
	}

	return -1;
}

void value_buffer::send_if_due_before_storing(const char* server, unsigned short port)
{
	// The outcome does not matter here: a refused persistent value is
	// decided by the room left afterwards.
	send_buffer(server, port);
}

buffer_element value_buffer::make_element(const active_value& v) const
{
	buffer_element el;
	const orv_timespec ts = settings_.clock();

	el.host = v.host;
	el.key = v.key;
	if (nullptr != v.value)
		el.value = v.value;
	if (nullptr != v.source)
		el.source = v.source;
	el.state = v.state;
	el.lastlogsize = v.lastlogsize;
	el.mtime = v.mtime;
	el.timestamp = v.timestamp;
	el.severity = v.severity;
	el.logeventid = v.logeventid;
	el.clock = ts.sec;
	el.ns = ts.ns;
	el.flags = v.flags;

	return el;
}

int value_buffer::process_value(const char* server, unsigned short port, const active_value& v)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() key:'%s:%s' value:'%s'", __func__, v.host, v.key,
			nullptr == v.value ? "(null)" : v.value);

	send_if_due_before_storing(server, port);

	if (uses_store())
	{
		store_key(server, port);
		pending_.push_back(make_element(v));
		return SUCCEED;
	}

	// A persistent value that finds no room is refused before it takes
	// its time.
	if (refuses(v.flags))
		return FAIL;

	return store_in_memory(make_element(v));
}

bool value_buffer::refuses(unsigned char flags) const
{
	if (0 != (flags & ACTIVE_FLAG_PERSISTENT) && pcount_ >= capacity() / 2)
	{
		orv_log(LOG_LEVEL_WARNING, "buffer is full, cannot store persistent value");
		return true;
	}

	return false;
}

int value_buffer::store_in_memory(buffer_element value)
{
	const bool persistent = 0 != (value.flags & ACTIVE_FLAG_PERSISTENT);
	const int size = capacity();

	if (refuses(value.flags))
		return FAIL;

	int index;

	if (count_ < size)
	{
		orv_log(LOG_LEVEL_DEBUG, "buffer: new element %d", count_);
		index = count_++;
	}
	else
	{
		const int victim = find_victim(value.host.c_str(), value.key.c_str(), persistent);

		// Persistent values fill at most half of the buffer, so a full buffer
		// always holds an ordinary value.
		if (-1 == victim)
		{
			ORV_THIS_SHOULD_NEVER_HAPPEN;
			return FAIL;
		}

		const buffer_element& gone = elements_[static_cast<size_t>(victim)];

		orv_log(LOG_LEVEL_DEBUG, "remove element [%d] Key:'%s:%s'", victim, gone.host.c_str(), gone.key.c_str());

		// The later elements move one place to the front, in order; the
		// victim's slot ends up last and is refilled below.
		std::rotate(elements_.begin() + victim, elements_.begin() + victim + 1, elements_.begin() + count_);

		orv_log(LOG_LEVEL_DEBUG, "buffer full: new element %d", count_ - 1);
		index = size - 1;
	}

	elements_[static_cast<size_t>(index)] = std::move(value);

	if (persistent)
		pcount_++;

	return SUCCEED;
}

void value_buffer::shift_times(int64_t delta)
{
	lastsent_ += delta;
}
