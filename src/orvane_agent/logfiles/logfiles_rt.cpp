// One check of a log item over its file list: listing, mapping the previous
// list onto the new one, and reading the files in order.
#include <cinttypes>
#include <ctime>

#include "logfiles_internal.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Carries what the previous check knew of each file over to the file that
// continues it. Returns the index of the file to start with, or -1 when
// the file that was being read has no continuation.
int carry_over(const logfile_old2new& map, const std::vector<logfile>& old_list, std::vector<logfile>& new_list,
		int& seq)
{
	for (size_t j = 0; j < old_list.size(); j++)
	{
		const logfile& old = old_list[j];
		const int i = map.first_in_row(j);

		if (-1 == i)
			continue;

		logfile& cur = new_list[static_cast<size_t>(i)];

		if (0 < old.processed_size && 0 == old.incomplete)
		{
			if (old.size == old.processed_size && cur.size == old.processed_size)
			{
				cur.processed_size = cur.size;
				cur.seq = seq++;
			}
			else
			{
				cur.processed_size = old.processed_size;
			}
		}
		else if (0 != old.incomplete)
		{
			cur.incomplete = cur.size <= old.size ? 1 : 0;
			cur.processed_size = old.processed_size;
		}
	}

	size_t last = old_list.size();

	for (size_t j = 0; j < old_list.size(); j++)
	{
		if (last == old_list.size() || old_list[j].seq > old_list[last].seq)
			last = j;
	}

	if (last == old_list.size() || 0 >= old_list[last].seq)
		return -2;  // nothing was read: keep the start

	return map.first_in_row(last);
}

bool needs_reading(const logfile& file)
{
	return 0 == file.incomplete && (file.processed_size != file.size || 0 == file.seq);
}
}  // namespace

int process_logrt(bool is_logrt, const logfile_params& params, const global_regexp_list& regexps,
		log_item_state& item, logfile_budget& budget, const logfile_sink& sink, uint64_t& lastlogsize_sent,
		int64_t& mtime_sent, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() is_logrt:%d filename:'%s' lastlogsize:%" PRIu64 " mtime:%" PRId64 "", __func__,
			is_logrt ? 1 : 0, params.file.c_str(), item.lastlogsize, item.mtime);

	const auto now = static_cast<int64_t>(std::time(nullptr));

	if (now < item.mtime)
	{
		orv_log(LOG_LEVEL_WARNING, "System clock has been set back in time. Setting agent mtime %" PRId64 " seconds back.",
				item.mtime - now);
		item.mtime = now;
	}

	std::vector<logfile> new_list;
	const logfile_list_result listed =
			make_logfile_list(is_logrt, params.file.c_str(), item.mtime, item.logfiles, item.file_id_mode,
					new_list, error);

	if (logfile_list_result::no_file == listed)
	{
		if (0 != item.skip_old_data)
		{
			item.skip_old_data = 0;
			orv_log(LOG_LEVEL_DEBUG, "%s(): no files, setting skip_old_data to 0", __func__);
		}

		if (is_logrt && item.logfiles.empty())
			item.lastlogsize = 0;
	}

	if (logfile_list_result::fail == listed || (!is_logrt && logfile_list_result::ok != listed))
		return FAIL;

	error.clear();

	// Nothing to read; the previous list is kept for when files return.
	if (new_list.empty())
		return SUCCEED;

	const bool had_old_list = !item.logfiles.empty();
	int start = 0 != item.skip_old_data ? static_cast<int>(new_list.size()) - 1 : 0;
	int seq = 1;

	for (int i = 0; i < start; i++)
	{
		new_list[static_cast<size_t>(i)].processed_size = new_list[static_cast<size_t>(i)].size;
		new_list[static_cast<size_t>(i)].seq = seq++;
	}

	if (had_old_list)
	{
		logfile_old2new map;

		if (SUCCEED != setup_old2new(map, item.logfiles, new_list, item.file_id_mode, error) ||
				SUCCEED != map_copies(map, item.logfiles, new_list, item.file_id_mode, error))
		{
			return FAIL;
		}

		if (1 < item.logfiles.size() || 1 < new_list.size())
			resolve_old2new(map);

		const int mapped = carry_over(map, item.logfiles, new_list, seq);

		if (-1 == mapped)
		{
			item.lastlogsize = 0;
			start = 0;
		}
		else if (0 <= mapped)
		{
			start = mapped;
		}
	}

	if (SUCCEED == orv_log_check_level(LOG_LEVEL_DEBUG))
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() old file list:", __func__);
		log_logfile_list(item.logfiles);
		orv_log(LOG_LEVEL_DEBUG, "%s() new file list: (mtime:%" PRId64 " lastlogsize:%" PRIu64 " start_idx:%d)", __func__,
				item.mtime, item.lastlogsize, start);
		log_logfile_list(new_list);
	}

	item.logfiles = std::move(new_list);

	logfile_reading r{params, regexps, sink, is_logrt, item.file_id_mode, budget, item.skip_old_data,
			item.large_record, lastlogsize_sent, mtime_sent};
	std::vector<logfile>& files = item.logfiles;
	int ret = SUCCEED;

	// The file that was being read comes first, then every file in order.
	for (int visit = -1; visit < static_cast<int>(files.size()); visit++)
	{
		const bool first = -1 == visit;
		logfile& file = files[static_cast<size_t>(first ? start : visit)];

		if (!needs_reading(file))
			continue;

		// The server's position belongs to the file at the start when the
		// agent has no list of its own (a new item or a restart); otherwise
		// every file goes on from its own processed size.
		uint64_t lastlogsize = first && !had_old_list ? item.lastlogsize : file.processed_size;

		ret = process_log(r, file, lastlogsize, item.mtime, error);

		file.processed_size = lastlogsize;
		file.seq = seq++;
		item.lastlogsize = lastlogsize;

		if (SUCCEED != ret || r.stop || 0 >= budget.send || 0 >= budget.analyse)
			break;
	}

	return ret;
}
