// The check of one eventlog[] or eventlog_ext[] item: parameters, budgets,
// the walk over the new events, the filters, and the position that moves
// only past events that were dealt with.
#include <charconv>
#include <cinttypes>

#include "eventlog.h"
#include "logfiles.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Longest severity text and event id text that eventlog_ext[] rules see.
constexpr size_t ext_severity_max = 31;
constexpr size_t ext_event_id_max = 7;

// The per-event decision of one item kind.
class event_filter
{
public:
	virtual ~event_filter() = default;
	virtual bool accepts(const eventlog_fields& fields) = 0;
};

// Accepts an event for eventlog[] only when all four patterns match, stopping at the first that
// does not. The last argument turns case sensitivity on for the message and event id and off for
// severity and source.
class pattern_filter final : public event_filter
{
public:
	pattern_filter(const eventlog_params& params, const global_regexp_list& regexps)
		: params_(params), regexps_(regexps)
	{
	}

	bool accepts(const eventlog_fields& f) override
	{
		return SUCCEED == match_pattern(regexps_, f.message, params_.message.c_str(), 1) &&
				SUCCEED == match_pattern(regexps_, f.severity, params_.severity.c_str(), 0) &&
				SUCCEED == match_pattern(regexps_, f.source, params_.source.c_str(), 0) &&
				SUCCEED == match_pattern(regexps_, f.event_id, params_.event_id.c_str(), 1);
	}

private:
	// References, not copies: the parameters and expressions must outlive the filter, which lives
	// for one check.
	const eventlog_params& params_;
	const global_regexp_list& regexps_;
};

// Decides for eventlog_ext[]. The rules are built once per check and owned here, because
// evaluating an event writes its result into each rule.
class rule_filter final : public event_filter
{
public:
	rule_filter(const eventlog_params& params, const global_regexp_list& regexps)
		: filters_(construct_eventlog_ext_filters(params.filter, regexps)), regexps_(regexps)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s(): Obtained for pattern: %s, the following filters:", "process_eventlog_ext_check",
				params.filter.c_str());

		for (size_t i = 0; i < filters_.size(); i++)
		{
			const el_ext_filter& f = filters_[i];

			orv_log(LOG_LEVEL_DEBUG, "%s(): el_ext_filters[%d].pattern = %s, severity = %s, source = %s, "
					"logeventid = %s", "process_eventlog_ext_check", static_cast<int>(i), f.pattern.c_str(),
					f.severity.c_str(), f.source.c_str(), f.logeventid.c_str());
		}
	}

	bool accepts(const eventlog_fields& f) override
	{
		// Rules match at most 31 characters of severity and 7 of event id, each buffer having one
		// more byte for the terminator. Message and source are passed whole.
		char severity[ext_severity_max + 1], event_id[ext_event_id_max + 1];

		orv_copy_bounded(severity, sizeof(severity), f.severity);
		orv_copy_bounded(event_id, sizeof(event_id), f.event_id);

		const int result = evaluate_eventlog_ext_filters(filters_, regexps_, {f.message, severity, f.source, event_id});

		// -1 means that no rule decided, and the event is accepted; a filter set without entries
		// therefore lets every event through.
		return -1 == result || 1 == result;
	}

private:
	std::vector<el_ext_filter> filters_;
	const global_regexp_list& regexps_;
};

// The walk itself, for either kind of item.
int read_events(eventlog_source& source, const eventlog_params& params, event_filter& filter, int refresh,
		log_item_state& item, const eventlog_sink& sink, uint64_t& lastlogsize_sent, std::string& error)
{
	const logfile_budget budget = logfile_check_budget(params.maxlines, refresh);
	const eventlog_api api = source.api();
	std::unique_ptr<eventlog_reader> reader = make_eventlog_reader(source, params.log);
	// The reader moves this local position on as it reads. The item's own position follows only
	// once an event is dealt with, so stopping early loses nothing.
	uint64_t lastlogsize = item.lastlogsize;
	int64_t sent = 0, examined = 0;

	int ret = reader->initialize(lastlogsize, error);

	if (SUCCEED == ret)
	{
		// One record and one description, their storage reused from event to
		// event.
		eventlog_record record;
		std::string description;
		bool found = false;

		ret = reader->read_next(lastlogsize, 0 != item.skip_old_data, record, found, error);

		while (SUCCEED == ret)
		{
			// Cleared only after a successful read: if the first read fails, the next check still
			// skips the old records.
			item.skip_old_data = 0;

			if (!found)
			{
				// With no event to take a number from, the reader's position is stored, which
				// keeps a correction made by initialize() or the jump made by skipping.
				item.lastlogsize = lastlogsize;
				break;
			}

			const eventlog_severity severity = record_severity(api, record);
			// The reference points into either record or description, so it holds only until the
			// next read.
			const std::string& message = eventlog_message_text(api, record, description);
			// std::to_chars writes no terminator, so the last byte is held back for the one added
			// by hand.
			char event_id[16];
			int refused = 0;

			*std::to_chars(event_id, event_id + sizeof(event_id) - 1, record.event_id).ptr = '\0';

			if (filter.accepts({message.c_str(), severity.text, record.source.c_str(), event_id}))
			{
				if (SUCCEED == sink(record, message, severity.code))
				{
					// Only events the sink took count as sent; a filtered-out event moves
					// item.lastlogsize alone.
					lastlogsize_sent = record.record_number;
					sent++;
				}
				else
				{
					refused = 1;
				}
			}

			examined++;

			// A refused event is read again at the next check.
			if (0 != refused)
				break;

			// Reached for sent and filtered-out events alike, so neither is examined again.
			item.lastlogsize = record.record_number;

			// With maxlines 10 and refresh 30, the walk ends after 300 events sent or 1200
			// examined, and the next check goes on from the stored position.
			if (sent >= budget.send || examined >= budget.analyse)
				break;

			ret = reader->read_next(lastlogsize, false, record, found, error);
		}
	}

	// Runs even when initialize() failed, so a reader must accept being closed without having been
	// fully opened.
	reader->finalize();

	// With this result, error holds just the name of the function. It is logged first, then
	// replaced by the full message, and the caller sees a plain FAIL.
	if (EVENTLOG_NOT_BOUND == ret)
	{
		orv_log(LOG_LEVEL_DEBUG, "function %s was not found in %s", error.c_str(), source.library());
		orv_log(LOG_LEVEL_WARNING, "failed to process eventlog");
		error = orv_format("Cannot find function \"%s\" in \"%s\".", error.c_str(), source.library());
		return FAIL;
	}

	return ret;
}
}  // namespace

int process_eventlog_item(const eventlog_params& params, bool ext, int refresh, const global_regexp_list& regexps,
		eventlog_source& source, log_item_state& item, const eventlog_sink& sink, uint64_t& lastlogsize_sent,
		std::string& error)
{
	// A failed verification returns before the log is opened and leaves the item's state
	// unchanged.
	if (SUCCEED != params.parse.verify(regexps, error))
		return FAIL;

	// Only mode "skip" starts a new item after the newest record.
	if (!params.skip)
		item.skip_old_data = 0;

	if (ext)
	{
		rule_filter filter(params, regexps);
		return read_events(source, params, filter, refresh, item, sink, lastlogsize_sent, error);
	}

	pattern_filter filter(params, regexps);
	return read_events(source, params, filter, refresh, item, sink, lastlogsize_sent, error);
}
