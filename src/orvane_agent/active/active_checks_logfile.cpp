// The log[] and logrt[] check: the item's parsed key and state handed to log
// file monitoring, and every matching line handed to the buffer as a persistent
// value that carries its position.
#include "active_checks_log_kinds.h"

#include <variant>

#include "logfiles.h"
#include "orvcommon.h"
#include "orvlog.h"

int process_logfile_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error)
{
	const logfile_params* params = std::get_if<logfile_params>(&metric.params);

	// The list parsed the key by the same kind bits that chose this check.
	if (nullptr == params)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		return FAIL;
	}

	const unsigned char flags = metric.flags | ACTIVE_FLAG_PERSISTENT;
	const logfile_sink sink = [&](const char* value, uint64_t lastlogsize, int64_t mtime) {
		return st.buffer->process_value(server, port,
				{.host = st.settings.hostname.c_str(), .key = metric.key_orig.c_str(), .value = value,
						.lastlogsize = lastlogsize, .mtime = mtime, .flags = flags});
	};

	return process_logfile_item(*params, 0 != (metric.flags & ACTIVE_FLAG_LOGRT), metric.refresh, st.regexps,
			metric.log, sink, lastlogsize_sent, mtime_sent, error);
}
