// The file list of one check: the file of a log[] item, or the matching files
// of a logrt[] directory, each with its digest and identity.
#include <cinttypes>
#include <climits>
#include <cstring>

#include <mbedtls/md5.h>

#include "logfiles_internal.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvregexp.h"

namespace
{
// The list grows by this many entries at a time.
constexpr size_t logfiles_growth = 64;

// True when a file of this status and path goes before entry.
bool goes_before(const logfile_status& status, const char* path, const logfile& entry)
{
	if (status.mtime != entry.mtime)
		return status.mtime < entry.mtime;

	// Within one second the finer time keeps the order of the writes: the
	// older generation was last written first, whatever the naming scheme.
	if (status.mtime_ns != entry.mtime_ns)
		return status.mtime_ns < entry.mtime_ns;

	return 0 < std::strcmp(path, entry.filename.c_str());
}

// The entry of the previous list for a file that is unchanged since: same
// path, size and modification time.
const logfile* unchanged_entry(const std::vector<logfile>& old_list, const char* path, const logfile_status& status)
{
	for (const logfile& old : old_list)
	{
		if (old.filename == path && old.size == status.size && old.mtime == status.mtime)
			return &old;
	}

	return nullptr;
}

// Digest and identity of every listed file. A file kept from the previous
// list (older than mtime) takes them from there.
int fill_details(std::vector<logfile>& list, int64_t mtime, const std::vector<logfile>& old_list, int file_id_mode,
		std::string& error)
{
	for (logfile& file : list)
	{
		logfile_reader reader;
		std::string reason;

		if (file.mtime < mtime)
		{
			logfile_status status;

			status.size = file.size;
			status.mtime = file.mtime;

			if (const logfile* old = unchanged_entry(old_list, file.filename.c_str(), status))
			{
				file.md5size = old->md5size;
				std::memcpy(file.md5buf, old->md5buf, sizeof(file.md5buf));
				file.dev = old->dev;
				file.ino_lo = old->ino_lo;
				file.ino_hi = old->ino_hi;
				continue;
			}
		}

		if (SUCCEED != reader.open(file.filename.c_str(), reason))
		{
			error = orv_format("Cannot open file \"%s\": %s", file.filename.c_str(), reason.c_str());
			return FAIL;
		}

		file.md5size = LOGFILE_MD5_MAX < file.size ? LOGFILE_MD5_MAX : static_cast<int>(file.size);

		if (SUCCEED != logfile_md5(reader, file.md5size, file.filename.c_str(), file.md5buf, error) ||
				SUCCEED != reader.identity(file.filename.c_str(), file_id_mode, file.dev, file.ino_lo,
						file.ino_hi, error))
		{
			return FAIL;
		}

		if (SUCCEED != reader.close(reason))
		{
			error = orv_format("Cannot close file \"%s\": %s", file.filename.c_str(), reason.c_str());
			return FAIL;
		}
	}

	return SUCCEED;
}

logfile_list_result list_one_file(const char* path, int& file_id_mode, std::vector<logfile>& list,
		std::string& error)
{
	logfile_status status;
	std::string reason;

	if (SUCCEED != logfile_stat(path, status, reason))
	{
		error = orv_format("Cannot obtain information for file \"%s\": %s", path, reason.c_str());
		return logfile_list_result::no_file;
	}

	if (!status.regular)
	{
		error = orv_format("\"%s\" is not a regular file.", path);
		return logfile_list_result::fail;
	}

	add_logfile(list, path, status);

	if (SUCCEED != logfile_volume_id_mode(path, file_id_mode, error))
		return logfile_list_result::fail;

	return logfile_list_result::ok;
}

logfile_list_result list_directory(const char* file_param, int64_t mtime, const std::vector<logfile>& old_list,
		int& file_id_mode, std::vector<logfile>& list, std::string& error)
{
	std::string directory, format, reason;

	if (SUCCEED != split_filename(file_param, directory, format, error))
		return logfile_list_result::fail;

	if (SUCCEED != regexp_check(format.c_str(), ORV_REG_EXTENDED | ORV_REG_NEWLINE, reason))
	{
		error = "Cannot compile a regular expression describing filename pattern: " + reason.substr(0, 2047);
		return logfile_list_result::fail;
	}

	std::vector<std::string> names;
	logfile_dir_step step = logfile_dir_step::open;
	const int listed = logfile_list_directory(directory.c_str(), names, step, reason);

	if (SUCCEED != listed && logfile_dir_step::open == step)
	{
		error = orv_format("Cannot open directory \"%s\" for reading: %s", directory.c_str(), reason.c_str());
		return logfile_list_result::fail;
	}

	if (SUCCEED != logfile_volume_id_mode(directory.c_str(), file_id_mode, error))
		return logfile_list_result::fail;

	std::vector<std::pair<std::string, logfile_status>> kept;

	for (const std::string& name : names)
	{
		const std::string path = directory + name;
		logfile_status status;
		std::string why;

		if (SUCCEED != logfile_stat(path.c_str(), status, why))
		{
			orv_log(LOG_LEVEL_DEBUG, "cannot process entry '%s': %s", path.c_str(), why.c_str());
			continue;
		}

		if (!status.regular || nullptr == regexp_find(name.c_str(), format.c_str(), ORV_REG_EXTENDED | ORV_REG_NEWLINE))
			continue;

		if (status.mtime >= mtime)
			add_logfile(list, path.c_str(), status);
		else if (nullptr != unchanged_entry(old_list, path.c_str(), status))
			kept.emplace_back(path, status);
	}

	// A file of the previous list that is older than the item's mtime stays
	// listed while it is unchanged: should it be written to again, it is
	// still known and goes on from where it was, instead of coming back as
	// a new file read from its start.
	if (!list.empty())
	{
		for (const auto& [path, status] : kept)
			add_logfile(list, path.c_str(), status);
	}

	if (SUCCEED != listed)
	{
		error = orv_format("Cannot close directory \"%s\": %s", directory.c_str(), reason.c_str());
		return logfile_list_result::fail;
	}

	if (list.empty())
	{
		orv_log(LOG_LEVEL_WARNING, "there are no recently modified files matching \"%s\" in \"%s\"",
				format.c_str(), directory.c_str());
		return logfile_list_result::no_file;
	}

	return logfile_list_result::ok;
}
}  // namespace

void add_logfile(std::vector<logfile>& list, const char* path, const logfile_status& status)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() filename:'%s' mtime:%" PRId64 " size:%" PRIu64, __func__, path,
			status.mtime, status.size);

	size_t pos = list.size();

	for (size_t i = 0; i < list.size(); i++)
	{
		if (list[i].filename == path)
		{
			orv_log(LOG_LEVEL_WARNING, "%s() file '%s' already added", __func__, path);
			return;
		}

		if (pos == list.size() && goes_before(status, path, list[i]))
			pos = i;
	}

	if (list.size() == list.capacity())
	{
		list.reserve(list.capacity() + logfiles_growth);
		orv_log(LOG_LEVEL_DEBUG, "%s() logfiles:%p logfiles_alloc:%d", __func__, static_cast<void*>(list.data()),
				static_cast<int>(list.capacity()));
	}

	logfile entry;

	entry.filename = path;
	entry.mtime = status.mtime;
	entry.mtime_ns = status.mtime_ns;
	entry.size = status.size;

	list.insert(list.begin() + static_cast<ptrdiff_t>(pos), std::move(entry));
}

logfile_list_result make_logfile_list(bool is_logrt, const char* file_param, int64_t mtime,
		const std::vector<logfile>& old_list, int& file_id_mode, std::vector<logfile>& list, std::string& error)
{
	const logfile_list_result result = is_logrt
			? list_directory(file_param, mtime, old_list, file_id_mode, list, error)
			: list_one_file(file_param, file_id_mode, list, error);

	if (logfile_list_result::ok != result)
		return result;

	// An error in any file fails the whole list.
	if (SUCCEED != fill_details(list, is_logrt ? mtime : INT_MIN, old_list, file_id_mode, error))
	{
		list.clear();
		return logfile_list_result::fail;
	}

	return logfile_list_result::ok;
}

int logfile_md5(logfile_reader& reader, int length, const char* path, unsigned char digest[16], std::string& error)
{
	if (LOGFILE_MD5_MAX < length)
	{
		error = orv_format("Length %d exceeds maximum MD5 fragment length of %d.", length, LOGFILE_MD5_MAX);
		return FAIL;
	}

	std::string reason;

	if (-1 == reader.seek(0, reason))
	{
		error = orv_format("Cannot set position to 0 for file \"%s\": %s", path, reason.c_str());
		return FAIL;
	}

	unsigned char buf[LOGFILE_MD5_MAX];
	int done = 0;

	// A read may return less than asked before the end of the file.
	while (done < length)
	{
		const int64_t got = reader.read(buf + done, static_cast<size_t>(length - done), reason);

		if (-1 == got)
		{
			error = orv_format("Cannot read %d bytes from file \"%s\": %s", length, path, reason.c_str());
			return FAIL;
		}

		if (0 == got)
		{
			error = orv_format("Cannot read %d bytes from file \"%s\". Read %d bytes only.", length, path, done);
			return FAIL;
		}

		done += static_cast<int>(got);
	}

	mbedtls_md5_ret(buf, static_cast<size_t>(length), digest);

	return SUCCEED;
}

void log_logfile_list(const std::vector<logfile>& list)
{
	if (SUCCEED != orv_log_check_level(LOG_LEVEL_DEBUG))
		return;

	if (list.empty())
	{
		orv_log(LOG_LEVEL_DEBUG, "   file list empty");
		return;
	}

	int nr = 0;

	for (const logfile& f : list)
	{
		const unsigned char* m = f.md5buf;

		orv_log(LOG_LEVEL_DEBUG,
				"   nr:%d filename:'%s' mtime:%" PRId64 " size:%" PRIu64 " processed_size:%" PRIu64
				" seq:%d incomplete:%d dev:%" PRIu64 " ino_hi:%" PRIu64 " ino_lo:%" PRIu64
				" md5size:%d md5buf:%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x",
				nr++, f.filename.c_str(), f.mtime, f.size, f.processed_size, f.seq, f.incomplete, f.dev,
				f.ino_hi, f.ino_lo, f.md5size, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10],
				m[11], m[12], m[13], m[14], m[15]);
	}
}
