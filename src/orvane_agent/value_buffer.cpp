// Adding values to the buffer: the persistent half, and which element goes
// when the buffer is full.
#include "value_buffer.h"

#include <algorithm>
#include <cstring>

#include "orvlog.h"

value_buffer::value_buffer(const active_checks_settings& settings)
	: settings_(settings), elements_(static_cast<size_t>(std::max(settings.buffer_size, 2))),
	  lastsent_(settings.now())
{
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

int value_buffer::process_value(const char* server, unsigned short port, const char* host, const char* key,
		const char* value, unsigned char state, const uint64_t* lastlogsize, const int64_t* mtime,
		const uint32_t* timestamp, const char* source, const uint16_t* severity, const uint32_t* logeventid,
		unsigned char flags)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() key:'%s:%s' value:'%s'", __func__, host, key,
			nullptr == value ? "(null)" : value);

	// A buffer that is due goes out before the new value joins it.
	send_buffer(server, port);

	const bool persistent = 0 != (flags & ACTIVE_FLAG_PERSISTENT);
	const int size = capacity();

	if (persistent && pcount_ >= size / 2)
	{
		orv_log(LOG_LEVEL_WARNING, "buffer is full, cannot store persistent value");
		return FAIL;
	}

	int index;

	if (count_ < size)
	{
		orv_log(LOG_LEVEL_DEBUG, "buffer: new element %d", count_);
		index = count_++;
	}
	else
	{
		const int victim = find_victim(host, key, persistent);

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

	buffer_element& el = elements_[static_cast<size_t>(index)];
	const orv_timespec ts = settings_.clock();

	el = buffer_element{};
	el.host = host;
	el.key = key;
	if (nullptr != value)
		el.value = value;
	if (nullptr != source)
		el.source = source;
	el.state = state;
	el.lastlogsize = nullptr != lastlogsize ? *lastlogsize : 0;
	el.mtime = nullptr != mtime ? *mtime : 0;
	el.timestamp = nullptr != timestamp ? *timestamp : 0;
	el.severity = nullptr != severity ? *severity : 0;
	el.logeventid = nullptr != logeventid ? *logeventid : 0;
	el.clock = ts.sec;
	el.ns = ts.ns;
	el.flags = flags;

	if (persistent)
		pcount_++;

	return SUCCEED;
}

void value_buffer::shift_times(int64_t delta)
{
	lastsent_ += delta;
}
