// The eventlog[] and eventlog_ext[] checks: the item's parsed key and state
// handed to event log monitoring, and every matching event handed to the
// buffer as a persistent value whose position is its record number.
#include "active_checks_log_kinds.h"

#include <variant>

#include "eventlog.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
int process_eventlog_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		bool ext, uint64_t& lastlogsize_sent, std::string& error)
{
	std::unique_ptr<eventlog_source> source = st.settings.open_eventlog();

	if (ext)
		orv_log(LOG_LEVEL_DEBUG, "Processing %s", metric.key.c_str());

	const eventlog_params* params = std::get_if<eventlog_params>(&metric.params);

	// The list parsed the key by the same kind bits that chose this check.
	if (nullptr == params)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		return FAIL;
	}

	const unsigned char flags = metric.flags | ACTIVE_FLAG_PERSISTENT;
	const eventlog_sink sink = [&](const eventlog_record& record, const std::string& message, uint16_t severity) {
		return st.buffer->process_value(server, port,
				{.host = st.settings.hostname.c_str(), .key = metric.key_orig.c_str(), .value = message.c_str(),
						.lastlogsize = record.record_number, .timestamp = record.timestamp,
						.source = record.source.c_str(), .severity = severity, .logeventid = record.event_id,
						.flags = flags});
	};

	return process_eventlog_item(*params, ext, metric.refresh, st.regexps, *source, metric.log, sink,
			lastlogsize_sent, error);
}
}  // namespace

int process_eventlog_item_check(active_checks_state& st, const char* server, unsigned short port,
		active_metric& metric, uint64_t& lastlogsize_sent, std::string& error)
{
	return process_eventlog_check(st, server, port, metric, false, lastlogsize_sent, error);
}

int process_eventlog_ext_check(active_checks_state& st, const char* server, unsigned short port,
		active_metric& metric, uint64_t& lastlogsize_sent, std::string& error)
{
	return process_eventlog_check(st, server, port, metric, true, lastlogsize_sent, error);
}
