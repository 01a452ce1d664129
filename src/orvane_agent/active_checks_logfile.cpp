// The log[] and logrt[] check: the item's record handed to log file
// monitoring, and every matching line handed to the buffer as a persistent
// value that carries its position.
#include "active_checks_log_kinds.h"

#include <cstring>

#include "logfiles.h"

namespace
{
logfile to_logfile(const active_logfile& f)
{
	logfile out;

	out.filename = f.filename;
	out.mtime = f.mtime;
	out.md5size = f.md5size;
	out.seq = f.seq;
	out.mtime_retry = f.mtime_retry;
	out.incomplete = f.incomplete;
	out.dev = f.dev;
	out.ino_lo = f.ino_lo;
	out.ino_hi = f.ino_hi;
	out.size = f.size;
	out.processed_size = f.processed_size;
	std::memcpy(out.md5buf, f.md5buf, sizeof(out.md5buf));

	return out;
}

active_logfile to_active_logfile(const logfile& f)
{
	active_logfile out;

	out.filename = f.filename;
	out.mtime = f.mtime;
	out.md5size = f.md5size;
	out.seq = f.seq;
	out.mtime_retry = f.mtime_retry;
	out.incomplete = f.incomplete;
	out.dev = f.dev;
	out.ino_lo = f.ino_lo;
	out.ino_hi = f.ino_hi;
	out.size = f.size;
	out.processed_size = f.processed_size;
	std::memcpy(out.md5buf, f.md5buf, sizeof(out.md5buf));

	return out;
}
}  // namespace

int process_logfile_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		uint64_t& lastlogsize_sent, int& mtime_sent, std::string& error)
{
	logfile_item_state item;

	item.lastlogsize = metric.lastlogsize;
	item.mtime = metric.mtime;
	item.skip_old_data = metric.skip_old_data;
	item.large_record = metric.large_record;
	item.file_id_mode = metric.file_id_mode;
	item.suppressed_errors = metric.suppressed_errors;
	item.logfiles.reserve(metric.logfiles.size());

	for (const active_logfile& f : metric.logfiles)
		item.logfiles.push_back(to_logfile(f));

	const unsigned char flags = metric.flags | ACTIVE_FLAG_PERSISTENT;
	const logfile_sink sink = [&](const char* value, uint64_t lastlogsize, int mtime) {
		return st.buffer->process_value(server, port, st.settings.hostname.c_str(), metric.key_orig.c_str(), value,
				ITEM_STATE_NORMAL, &lastlogsize, &mtime, nullptr, nullptr, nullptr, nullptr, flags);
	};

	const int ret = process_logfile_item(metric.key.c_str(), 0 != (metric.flags & ACTIVE_FLAG_LOGRT), metric.refresh,
			st.settings.max_lines_per_second, st.regexps, item, sink, lastlogsize_sent, mtime_sent, error);

	metric.lastlogsize = item.lastlogsize;
	metric.mtime = item.mtime;
	metric.skip_old_data = item.skip_old_data;
	metric.large_record = item.large_record;
	metric.file_id_mode = item.file_id_mode;
	metric.suppressed_errors = item.suppressed_errors;
	metric.logfiles.clear();

	for (const logfile& f : item.logfiles)
		metric.logfiles.push_back(to_active_logfile(f));

	return ret;
}
