// Running the due items: the choice of check, an item's state and schedule,
// and the values that carry a log item's position or state.
#include "active_checks.h"

#include <cinttypes>

#include "active_checks_log_kinds.h"
#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{
// A not-supported item runs again only after a list has named it again.
bool can_run(const active_metric& metric)
{
	// add_check() sets retry_unsupported when a list names the item again, and
	// process_active_checks() clears it on failure or recovery, so an item that keeps failing gets
	// one attempt per list.
	return ITEM_STATE_NOTSUPPORTED != metric.state || 0 != metric.retry_unsupported;
}

int run_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error)
{
	// An interval below one second is no interval; nor is one that did not
	// fit when it was read.
	if (1 > metric.refresh)
	{
		error = "Incorrect update interval.";
		return FAIL;
	}

	// The kind bits were set from the key's prefix when the record was made and stay when an alias
	// changes the key. params is parsed by the same bits, so each check finds its own type there.
	if (0 != (metric.flags & (ACTIVE_FLAG_LOG | ACTIVE_FLAG_LOGRT)))
		return process_logfile_check(st, server, port, metric, lastlogsize_sent, mtime_sent, error);

	if (0 != (metric.flags & ACTIVE_FLAG_EVENTLOG))
		return process_eventlog_item_check(st, server, port, metric, lastlogsize_sent, error);

	if (0 != (metric.flags & ACTIVE_FLAG_EVENTLOG_EXT))
		return process_eventlog_ext_check(st, server, port, metric, lastlogsize_sent, error);

	return process_plain_check(st, server, port, metric, error);
}
}  // namespace

int process_plain_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		std::string& error)
{
	orv_metric_result result;

	// The key is resolved already, and a server may not run local commands.
	if (SUCCEED != orv_dispatch_item(metric.key.c_str(), 0, result))
	{
		// Without a message, error stays empty and process_active_checks() reports "Unknown
		// error." instead.
		if (const std::string* message = orv_result_get(result, RESULT_MSG))
			error = *message;

		return FAIL;
	}

	// A result without text still counts as success; nothing is buffered for it.
	if (const std::string* text = orv_result_get(result, RESULT_TEXT))
	{
		orv_log(LOG_LEVEL_DEBUG, "for key [%s] received value [%s]", metric.key.c_str(), text->c_str());
		st.buffer->process_value(server, port,
				{.host = st.settings.hostname.c_str(), .key = metric.key_orig.c_str(), .value = text->c_str(),
						.flags = metric.flags});
	}

	return SUCCEED;
}

int need_meta_update(const active_metric& metric, uint64_t lastlogsize_sent, int64_t mtime_sent,
		unsigned char old_state, uint64_t lastlogsize_last, int64_t mtime_last)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() key:%s", __func__, metric.key.c_str());

	int ret = FAIL;

	// Example: a check starts at 100 and buffers nothing but reads on to 250; sent is still 100,
	// so an update goes out. Had its last match ended at 250, sent would be 250 too, and that
	// value already told the server the position.
	if (0 != (metric.flags & ACTIVE_FLAGS_LOG_KIND))
	{
		// The check moved on past the last value it buffered (over lines
		// that did not match, for one).
		if (lastlogsize_sent != metric.log.lastlogsize || mtime_sent != metric.log.mtime)
			ret = SUCCEED;
		// Nothing was buffered, and the server has yet to learn the state.
		else if (lastlogsize_last == lastlogsize_sent && mtime_last == mtime_sent &&
				(old_state != metric.state || 0 != (metric.flags & ACTIVE_FLAG_NEW)))
		{
			ret = SUCCEED;
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}

void process_active_checks(active_checks_state& st, const char* host, unsigned short port)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() server:'%s' port:%hu", __func__, host, port);

	const int64_t now = st.settings.now();
	const char* hostname = st.settings.hostname.c_str();

	for (size_t i = 0; i < st.metrics.size(); i++)
	{
		active_metric& metric = *st.metrics[i];

		if (metric.nextcheck > now || !can_run(metric))
			continue;

		// The position before the check. The sent pair starts out equal to it and changes only
		// when a value is buffered, which is how need_meta_update() recognises a check that
		// buffered nothing.
		const uint64_t lastlogsize_last = metric.log.lastlogsize;
		const int64_t mtime_last = metric.log.mtime;
		uint64_t lastlogsize_sent = metric.log.lastlogsize;
		int64_t mtime_sent = metric.log.mtime;
		std::string error;

		if (SUCCEED != run_check(st, host, port, metric, lastlogsize_sent, mtime_sent, error))
		{
			const char* reason = error.empty() ? "Unknown error." : error.c_str();

			metric.state = ITEM_STATE_NOTSUPPORTED;
			metric.retry_unsupported = 0;
			metric.log.suppressed_errors = 0;

			orv_log(LOG_LEVEL_WARNING, "active check \"%s\" is not supported: %s", metric.key.c_str(), reason);

			st.buffer->process_value(host, port,
					{.host = hostname, .key = metric.key_orig.c_str(), .value = reason, .state = ITEM_STATE_NOTSUPPORTED,
							.lastlogsize = metric.log.lastlogsize, .mtime = metric.log.mtime,
							.flags = metric.flags});
		}
		else if (0 == metric.log.suppressed_errors)
		{
			// Taken before the state changes, or need_meta_update() could not see a recovery.
			// While errors are suppressed this branch is skipped: state, retry_unsupported and the
			// new flag stay as they are, and only nextcheck moves.
			const unsigned char old_state = metric.state;

			if (ITEM_STATE_NOTSUPPORTED == old_state)
			{
				metric.state = ITEM_STATE_NORMAL;
				metric.retry_unsupported = 0;
			}

			if (SUCCEED == need_meta_update(metric, lastlogsize_sent, mtime_sent, old_state, lastlogsize_last,
					mtime_last))
			{
				st.buffer->process_value(host, port,
						{.host = hostname, .key = metric.key_orig.c_str(), .state = metric.state,
								.lastlogsize = metric.log.lastlogsize, .mtime = metric.log.mtime,
								.flags = metric.flags});
			}

			// Cleared only after need_meta_update() has read it. A failed check leaves it set.
			metric.flags &= static_cast<unsigned char>(~ACTIVE_FLAG_NEW);
		}

		// Counted from the clock after the check, so missed intervals are not made up: with a
		// refresh of 30, a check due at 100 that ends at 104 is next due at 134.
		metric.nextcheck = st.settings.now() + metric.refresh;
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s()", __func__);
}

int64_t get_min_nextcheck(const active_checks_state& st)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", __func__);

	// FAIL doubles as "none found yet"; run_active_checks() then waits its retry time.
	int64_t min = FAIL;

	for (const std::unique_ptr<active_metric>& metric : st.metrics)
	{
		if (can_run(*metric) && (FAIL == min || metric->nextcheck < min))
			min = metric->nextcheck;
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%" PRId64, __func__, min);

	return min;
}

void shift_active_schedule(active_checks_state& st, int64_t delta)
{
	// delta is negative: if the clock falls from 1600 to 1000, an item due at 1630 moves to 1030
	// and still waits 30 seconds.
	for (const std::unique_ptr<active_metric>& metric : st.metrics)
		metric->nextcheck += delta;

	if (nullptr != st.buffer)
		st.buffer->shift_times(delta);
}
