// The Include directive: one file, every file of a directory, or the files
// of a directory whose names match a pattern.
#include <cstring>
#include <string>

#include "cfg_internal.h"
#include "orvcommon.h"

namespace {

char separator_of(cfg_path_style style)
{
	return cfg_path_style::windows == style ? '\\' : '/';
}

bool is_ascii_letter(char c)
{
	return ('a' <= c && 'z' >= c) || ('A' <= c && 'Z' >= c);
}

std::string join_path(const std::string& dir, const std::string& name, char separator)
{
	// A root base such as "/" already ends in the separator; a second one would give "//a.conf".
	if (!dir.empty() && separator == dir.back())
		return dir + name;

	return dir + separator + name;
}

}  // namespace

int cfg_split_include(std::string_view value, cfg_path_style style, cfg_include_path& out, std::string& error)
{
	const char separator = separator_of(style);
	const std::string text(value);

	out = cfg_include_path{};

	if (const size_t star = value.find('*'); std::string_view::npos != star)
	{
		if (std::string_view::npos != value.find(separator, star))
		{
			error = orv_format("%s: glob pattern should be the last component of the path", text.c_str());
			return FAIL;
		}

		// The search runs backwards from the first '*'; a value such as "*.conf" has no separator
		// there and fails.
		const size_t last_separator = value.rfind(separator, star);

		if (std::string_view::npos == last_separator)
		{
			error = orv_format("%s: path should be absolute", text.c_str());
			return FAIL;
		}

		out.base = text.substr(0, last_separator);
		out.pattern = text.substr(last_separator + 1);
	}
	else
		out.base = text;

	// A directory named with a trailing separator means all of its files.
	if (0 != orv_strip_right(out.base, std::string_view(&separator, 1)) && !out.pattern.has_value())
		out.pattern = "*";

	if (cfg_path_style::windows == style)
	{
		// "C:" alone is the current directory of drive C; "C:\" was meant.
		if (2 == out.base.size() && is_ascii_letter(out.base[0]) && ':' == out.base[1] && 2 < value.size() &&
				separator == value[2])
		{
			out.base += separator;
		}
	}
	else if (out.base.empty() && value.starts_with(separator))
	{
		// Nothing left of "/" or "/*.conf" but the root directory.
		out.base = separator;
	}

	return SUCCEED;
}

int cfg_read_include(const std::string& value, std::span<const cfg_parameter> table, int level, int strictness,
		std::string& error)
{
	cfg_include_path include;

	if (SUCCEED != cfg_split_include(value, cfg_native_path_style(), include, error))
		return FAIL;

	bool is_directory;
	int errnum;

	if (SUCCEED != cfg_stat_path(include.base, is_directory, errnum))
	{
		error = orv_format("%s: %s", include.base.c_str(), strerror(errnum));
		return FAIL;
	}

	// A directory named without a trailing separator arrives with no pattern, which also reads all
	// of its files.
	if (is_directory)
		return cfg_read_dir(include.base, include.pattern, table, level, strictness, error);

	// "/etc/a.conf/" ends here too when a.conf is a file, because its trailing separator set the
	// pattern "*".
	if (include.pattern.has_value())
	{
		error = orv_format("%s: base path is not a directory", value.c_str());
		return FAIL;
	}

	// level is passed on unchanged because cfg_read_level() raises it itself; that count is what
	// stops files that include each other.
	return cfg_read_level(include.base.c_str(), table, level, ORV_CFG_FILE_REQUIRED, strictness, error);
}

int cfg_read_dir(const std::string& base, const std::optional<std::string>& pattern,
		std::span<const cfg_parameter> table, int level, int strictness, std::string& error)
{
	std::vector<cfg_dir_entry> entries;

	if (SUCCEED != cfg_list_dir(base, entries))
		return FAIL;

	const char separator = separator_of(cfg_native_path_style());

	// In the order the system lists them: no sorting.
	for (const cfg_dir_entry& entry : entries)
	{
		// Subdirectories are passed over, not descended into.
		if (entry.is_directory)
			continue;

		if (pattern.has_value() && !cfg_match_pattern(entry.name, *pattern))
			continue;

		const std::string path = join_path(base, entry.name, separator);

		// The first file that fails ends the whole include; values stored from earlier files stay
		// in their destinations.
		if (SUCCEED != cfg_read_level(path.c_str(), table, level, ORV_CFG_FILE_REQUIRED, strictness, error))
			return FAIL;
	}

	return SUCCEED;
}
