// Reading with the classic interface: the log is opened for each record,
// the range of record numbers comes from the oldest record and the count,
// and the next readable record after the position is returned.
#include <cinttypes>

#include "eventlog_readers.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Closes the source when the read ends, whichever way.
class open_log
{
public:
	explicit open_log(eventlog_source& source) : source_(source) {}
	~open_log() { source_.close(); }
	open_log(const open_log&) = delete;
	open_log& operator=(const open_log&) = delete;

private:
	eventlog_source& source_;
};

class classic_reader final : public eventlog_reader
{
public:
	classic_reader(eventlog_source& source, const std::string& log) : source_(source), log_(log) {}

	int initialize(uint64_t&, std::string&) override { return SUCCEED; }

	int read_next(uint64_t& lastlogsize, bool skip, eventlog_record& record, bool& found,
			std::string& error) override;

	void finalize() override {}

private:
	eventlog_source& source_;
	const std::string& log_;
};

int classic_reader::read_next(uint64_t& lastlogsize, bool skip, eventlog_record& record, bool& found,
		std::string& error)
{
	found = false;

	if (log_.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "cannot open eventlog with empty name");
		error = "Cannot open eventlog with empty name.";
		return FAIL;
	}

	eventlog_bounds bounds;
	open_log guard(source_);
	const int ret = source_.open(log_, bounds, error);

	if (SUCCEED != ret)
	{
		if (FAIL == ret)
		{
			orv_log(LOG_LEVEL_ERR, "cannot open eventlog '%s': %s", log_.c_str(), error.c_str());
			error = eventlog_failure("open", log_, error);
		}
		return ret;
	}

	// A log without records has no range at all: oldest + count - 1 would
	// stand for the record before the oldest (or wrap around in 32 bits).
	// Whatever is written next is new, so the position starts over.
	if (0 == bounds.count)
	{
		orv_log(LOG_LEVEL_DEBUG, "FirstID:%" PRIu64 " LastID:- numIDs:0", bounds.oldest);
		lastlogsize = 0;
		return SUCCEED;
	}

	const uint64_t first_id = bounds.oldest;
	const uint64_t last_id = bounds.oldest + bounds.count - 1;

	orv_log(LOG_LEVEL_DEBUG, "FirstID:%" PRIu64 " LastID:%" PRIu64 " numIDs:%" PRIu64, first_id, last_id,
			bounds.count);

	if (skip)
	{
		lastlogsize = last_id;
		orv_log(LOG_LEVEL_DEBUG, "skipping existing data: lastlogsize:%" PRIu64, lastlogsize);
		return SUCCEED;
	}

	// Record numbers are 32-bit: a larger position can only be one that
	// wrapped.
	if (lastlogsize > last_id)
		lastlogsize &= UINT32_MAX;

	uint64_t start;

	if (lastlogsize > last_id || lastlogsize < first_id)
	{
		// Cleared or wrapped past the position: start at the oldest record.
		start = first_id;
		lastlogsize = first_id;
	}
	else
	{
		start = lastlogsize + 1;
	}

	for (uint64_t number = start; number <= last_id; number++)
	{
		std::string read_error;

		if (SUCCEED != source_.read(number, record, read_error))
		{
			orv_log(LOG_LEVEL_DEBUG, "%s(): %s", "orv_get_eventlog_message", read_error.c_str());
			continue;
		}

		record.record_number = number;
		lastlogsize = number;
		found = true;
		break;
	}

	return SUCCEED;
}
}  // namespace

std::string eventlog_failure(const char* what, const std::string& log, const std::string& reason)
{
	std::string text = orv_format("Cannot %s eventlog \"%s\": %s", what, log.c_str(), reason.c_str());

	if ('.' != text.back())
		text += '.';
	return text;
}

std::unique_ptr<eventlog_reader> make_classic_reader(eventlog_source& source, const std::string& log)
{
	return std::make_unique<classic_reader>(source, log);
}
