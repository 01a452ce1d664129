// Reading with the query interface: one query per check over the events
// newer than the position, in order; the range of record ids comes from the
// first event and the count.
#include <cinttypes>

#include "eventlog_readers.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
class query_reader final : public eventlog_reader
{
public:
	query_reader(eventlog_source& source, const std::string& log) : source_(source), log_(log) {}
	~query_reader() override { finalize(); }

	int initialize(uint64_t& lastlogsize, std::string& error) override;
	int read_next(uint64_t& lastlogsize, bool skip, eventlog_record& record, bool& found,
			std::string& error) override;
	void finalize() override { source_.close(); }

private:
	eventlog_source& source_;
	const std::string& log_;
	uint64_t first_id_ = 0;
	uint64_t last_id_ = 0;  // one past the newest
};

int query_reader::initialize(uint64_t& lastlogsize, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() source:'%s' previous lastlogsize:%" PRIu64, "initialize_eventlog6", log_.c_str(),
			lastlogsize);

	if (log_.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "cannot open eventlog with empty name.");
		error = "Cannot open eventlog with empty name.";
		return FAIL;
	}

	eventlog_bounds bounds;
	const int ret = source_.open(log_, bounds, error);

	if (SUCCEED != ret)
	{
		if (FAIL == ret)
		{
			orv_log(LOG_LEVEL_ERR, "cannot open eventlog '%s'", log_.c_str());
			error = eventlog_failure("open", log_, error);
		}
		return ret;
	}

	if (!bounds.first_id.has_value())
	{
		// An empty log: whatever is written next is new.
		first_id_ = last_id_ = 1;
		lastlogsize = 0;
	}
	else
	{
		first_id_ = *bounds.first_id;
		last_id_ = first_id_ + bounds.count;

		// Beyond the newest record: the log was cleared since.
		if (lastlogsize >= last_id_)
		{
			lastlogsize = first_id_ - 1;
			orv_log(LOG_LEVEL_DEBUG, "lastlogsize is too big. It is set to:%" PRIu64, lastlogsize);
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s FirstID:%" PRIu64 " LastID:%" PRIu64 " numIDs:%" PRIu64,
			"orv_open_eventlog6", orv_result_text(SUCCEED), first_id_, last_id_, bounds.count);

	if (SUCCEED != source_.query_after(lastlogsize, error))
	{
		orv_log(LOG_LEVEL_ERR, "cannot get eventlog handle '%s'", log_.c_str());
		error = eventlog_failure("query", log_, error);
		return FAIL;
	}

	return SUCCEED;
}

int query_reader::read_next(uint64_t& lastlogsize, bool skip, eventlog_record& record, bool& found,
		std::string& error)
{
	found = false;

	if (skip)
	{
		lastlogsize = last_id_ - 1;
		return SUCCEED;
	}

	uint64_t expected = (first_id_ <= lastlogsize && lastlogsize < last_id_) ? lastlogsize + 1 : first_id_;

	if (expected >= last_id_)
		return SUCCEED;

	// Each attempt takes one event of the query; an event that cannot be
	// read is passed over for the next.
	for (; expected < last_id_; expected++)
	{
		if (SUCCEED != source_.next(record, found, error))
			continue;

		if (found)
		{
			if (record.record_number != expected)
			{
				orv_log(LOG_LEVEL_DEBUG, "%s() Overwriting expected EventRecordID:%" PRIu64 " with the real "
						"EventRecordID:%" PRIu64 " in eventlog '%s'", "orv_get_eventlog_message6", expected, record.record_number,
						log_.c_str());
			}

			lastlogsize = record.record_number;
		}

		return SUCCEED;
	}

	return FAIL;
}
}  // namespace

std::unique_ptr<eventlog_reader> make_query_reader(eventlog_source& source, const std::string& log)
{
	return std::make_unique<query_reader>(source, log);
}

std::unique_ptr<eventlog_reader> make_eventlog_reader(eventlog_source& source, const std::string& log)
{
	return eventlog_api::classic == source.api() ? make_classic_reader(source, log) : make_query_reader(source, log);
}
