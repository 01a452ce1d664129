// The directory and the file name pattern of a logrt[] path.
#include <cstring>

#include "logfiles_internal.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Directories this long (with the terminating NUL) or longer are refused.
constexpr size_t max_directory_size = 260;

bool directory_exists(const std::string& directory)
{
	if (logfile_is_directory(directory.c_str()))
		return true;

	// Some systems refuse a directory name that ends with its separator.
	return 1 < directory.size() && logfile_is_directory(directory.substr(0, directory.size() - 1).c_str());
}

// The rightmost separator whose left part is an existing directory; the
// separators inside the pattern are passed over.
int split_at_directory(const char* filename, std::string& directory, std::string& format, std::string& error)
{
	if (nullptr == filename || '\0' == *filename)
	{
		error = "Cannot split empty path.";
		return FAIL;
	}

	for (size_t pos = std::strlen(filename); 0 < pos--;)
	{
		if (logfile_path_separator != filename[pos])
			continue;

		orv_log(LOG_LEVEL_DEBUG, "%s() %s", "split_filename", filename);
		orv_log(LOG_LEVEL_DEBUG, "%s() %*s", "split_filename", static_cast<int>(pos + 1), "^");

		if (SUCCEED != split_string(filename, pos, directory, format))
		{
			error = orv_format("Cannot split path by \"%c\".", logfile_path_separator);
			return FAIL;
		}

		if (max_directory_size <= directory.size() + 1)
		{
			error = "Directory path is too long.";
			return FAIL;
		}

		if (directory_exists(directory))
			return SUCCEED;

		orv_log(LOG_LEVEL_DEBUG, "cannot find directory '%s'", directory.c_str());
	}

	error = "Non-existing disk or directory.";
	return FAIL;
}
}  // namespace

int split_string(const char* str, size_t del_pos, std::string& part1, std::string& part2)
{
	const size_t length = std::strlen(str);

	orv_log(LOG_LEVEL_DEBUG, "In %s() str:'%s' del:'%s'", __func__, str, del_pos < length ? str + del_pos : "");

	if (del_pos >= length || del_pos + 1 == length)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() cannot proceed: delimiter is out of range", __func__);
		return FAIL;
	}

	part1.assign(str, del_pos + 1);
	part2.assign(str + del_pos + 1);

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s part1:'%s' part2:'%s'", __func__, orv_result_text(SUCCEED),
			part1.c_str(), part2.c_str());

	return SUCCEED;
}

int split_filename(const char* filename, std::string& directory, std::string& format, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() filename:'%s'", __func__, nullptr != filename ? filename : "");

	const int ret = split_at_directory(filename, directory, format, error);

	if (SUCCEED != ret)
	{
		directory.clear();
		format.clear();
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s directory:'%s' format:'%s'", __func__, orv_result_text(ret),
			directory.c_str(), format.c_str());

	return ret;
}
