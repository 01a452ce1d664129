// Reading configuration files line by line and storing values by type.
#include <climits>
#include <cstring>

#include "cfg_internal.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace {

// The top file and up to nine levels of includes below it.
constexpr int MAX_INCLUDE_LEVEL = 10;
// Longest accepted line, its line end not counted.
constexpr size_t MAX_LINE_LEN = 2048;
// Bytes kept of one line: the longest accepted line, CR, LF and one more, so
// that a longer line is recognised without reading all of it.
constexpr size_t LINE_KEEP = MAX_LINE_LEN + 3;

constexpr std::string_view BLANKS = " \t";
constexpr std::string_view BLANKS_AND_LINE_ENDS = " \t\r\n";

// Reads one line with its line end into line. Returns false at the end of
// the file. too_long is set when the line without its line end (LF, CR LF, or
// a CR ending the file) has more than MAX_LINE_LEN bytes; the line is then
// not read to its end. Counting the real line, and not only what fitted into
// a buffer, keeps the rest of an over-long line from being read as a line of
// its own.
bool read_line(FILE* file, std::string& line, bool& too_long)
{
	line.clear();
	too_long = false;

	for (int c; EOF != (c = getc(file));)
	{
		line.push_back(static_cast<char>(c));

		if ('\n' == c)
			break;

		if (LINE_KEEP == line.size())
		{
			too_long = true;
			return true;
		}
	}

	if (line.empty())
		return false;

	std::string_view content = line;

	if (content.ends_with('\n'))
		content.remove_suffix(1);
	if (content.ends_with('\r'))
		content.remove_suffix(1);

	too_long = MAX_LINE_LEN < content.size();
	return true;
}

// Number with an optional K, M, G or T suffix within the row's range; limit
// is the largest value the destination holds.
int parse_number(const std::string& value, const cfg_parameter& row, uint64_t limit, uint64_t& number)
{
	if (SUCCEED != orv_parse_unsigned_suffixed(value.c_str(), "KMGT", &number))
		return FAIL;

	const uint64_t max = (0 == row.max || limit < row.max) ? limit : row.max;

	if (number < row.min || number > max)
		return FAIL;

	return SUCCEED;
}

int store_value(const cfg_parameter& row, const std::string& value)
{
	uint64_t number;

	switch (row.type)
	{
		case TYPE_INT:
			// An int cannot hold more: a larger value would be stored wrapped.
			if (SUCCEED != parse_number(value, row, INT_MAX, number))
				return FAIL;
			*std::get<int*>(row.destination) = static_cast<int>(number);
			return SUCCEED;
		case TYPE_UINT64:
			if (SUCCEED != parse_number(value, row, UINT64_MAX, number))
				return FAIL;
			*std::get<uint64_t*>(row.destination) = number;
			return SUCCEED;
		case TYPE_STRING:
			*std::get<std::optional<std::string>*>(row.destination) = value;
			return SUCCEED;
		case TYPE_STRING_LIST:
		{
			std::string list = value;
			orv_tidy_list(list, ',');
			*std::get<std::optional<std::string>*>(row.destination) = std::move(list);
			return SUCCEED;
		}
		case TYPE_MULTISTRING:
			std::get<std::vector<std::string>*>(row.destination)->push_back(value);
			return SUCCEED;
		case TYPE_IGNORED:
			return SUCCEED;
	}

	return FAIL;
}

// A table row whose destination does not fit its type is a programming error.
bool row_is_valid(const cfg_parameter& row)
{
	if (nullptr == row.name)
		return false;

	// nothing to fill and nothing that could be missing
	if (TYPE_IGNORED == row.type)
		return std::holds_alternative<std::nullptr_t>(row.destination) && PARM_OPT == row.mandatory;

	bool fits = false;

	switch (row.type)
	{
		case TYPE_INT:
			fits = nullptr != std::get_if<int*>(&row.destination);
			break;
		case TYPE_STRING:
		case TYPE_STRING_LIST:
			fits = nullptr != std::get_if<std::optional<std::string>*>(&row.destination);
			break;
		case TYPE_MULTISTRING:
			fits = nullptr != std::get_if<std::vector<std::string>*>(&row.destination);
			break;
		case TYPE_UINT64:
			fits = nullptr != std::get_if<uint64_t*>(&row.destination);
			break;
	}

	if (!fits || std::visit([](auto dest) { return nullptr == dest; }, row.destination))
		return false;

	if (PARM_MAND == row.mandatory && TYPE_MULTISTRING != row.type && TYPE_UINT64 != row.type)
		return true;

	return PARM_OPT == row.mandatory;
}

int check_mandatory(std::span<const cfg_parameter> table, const char* path, std::string& error)
{
	for (const cfg_parameter& row : table)
	{
		if (PARM_MAND != row.mandatory)
			continue;

		bool missing;

		if (TYPE_INT == row.type)
			missing = 0 == *std::get<int*>(row.destination);
		else
			missing = !std::get<std::optional<std::string>*>(row.destination)->has_value();

		if (missing)
		{
			error = orv_format("missing mandatory parameter \"%s\" in config file \"%s\"", row.name,
					nullptr != path ? path : "");
			return FAIL;
		}
	}

	return SUCCEED;
}

int parse_line(std::string& line, int line_number, const char* path, std::span<const cfg_parameter> table,
		int level, int strictness, std::string& error)
{
	// A NUL byte ends the text of a line.
	if (const size_t nul = line.find('\0'); std::string::npos != nul)
		line.erase(nul);

	orv_strip_left(line, BLANKS);
	orv_strip_right(line, BLANKS_AND_LINE_ENDS);

	// Only a '#' at the start makes a comment; anywhere else it is text.
	if (line.empty() || '#' == line[0])
		return SUCCEED;

	if (SUCCEED != orv_utf8_valid(line))
	{
		error = orv_format("non-UTF-8 character at line %d \"%s\" in config file \"%s\"", line_number,
				line.c_str(), path);
		return FAIL;
	}

	const size_t equals = line.find('=');

	if (std::string::npos == equals)
	{
		error = orv_format("invalid entry \"%s\" (not following \"parameter=value\" notation) in config file"
				" \"%s\", line %d", line.c_str(), path, line_number);
		return FAIL;
	}

	std::string name = line.substr(0, equals);
	std::string value = line.substr(equals + 1);

	orv_strip_right(name, BLANKS_AND_LINE_ENDS);
	orv_strip_left(value, BLANKS);

	orv_log(LOG_LEVEL_DEBUG, "cfg: para: [%s] val [%s]", name.c_str(), value.c_str());

	if ("Include" == name)
		return cfg_read_include(value, table, level, strictness, error);

	bool known = false;

	// Every row with the name is filled: a table may name a parameter twice.
	for (const cfg_parameter& row : table)
	{
		if (name != row.name)
			continue;

		known = true;
		orv_log(LOG_LEVEL_DEBUG, "accepted configuration parameter: '%s' = '%s'", row.name, value.c_str());

		if (SUCCEED != store_value(row, value))
		{
			error = orv_format("wrong value of \"%s\" in config file \"%s\", line %d", row.name, path,
					line_number);
			return FAIL;
		}
	}

	if (!known && ORV_CFG_STRICT == strictness)
	{
		error = orv_format("unknown parameter \"%s\" in config file \"%s\", line %d", name.c_str(), path,
				line_number);
		return FAIL;
	}

	return SUCCEED;
}

}  // namespace

int cfg_read_level(const char* path, std::span<const cfg_parameter> table, int level, int requirement,
		int strictness, std::string& error)
{
	if (MAX_INCLUDE_LEVEL < ++level)
	{
		error = orv_format("Recursion detected! Skipped processing of '%s'.", path);
		return FAIL;
	}

	if (nullptr != path)
	{
		int errnum = 0;
		cfg_file file = cfg_open_file(path, errnum);

		if (nullptr == file)
		{
			if (ORV_CFG_FILE_OPTIONAL == requirement)
				return SUCCEED;

			error = orv_format("cannot open config file \"%s\": %s", path, strerror(errnum));
			return FAIL;
		}

		std::string line;
		bool too_long;

		// Line numbers count comment and blank lines too.
		for (int line_number = 1; read_line(file.get(), line, too_long); line_number++)
		{
			if (too_long)
			{
				error = orv_format("line %d exceeds %d byte length limit in config file \"%s\"", line_number,
						static_cast<int>(MAX_LINE_LEN), path);
				return FAIL;
			}

			if (SUCCEED != parse_line(line, line_number, path, table, level, strictness, error))
				return FAIL;
		}
	}

	// Mandatory parameters may be set in any included file, so only the
	// top-level file checks them, once everything has been read.
	if (1 == level)
		return check_mandatory(table, path, error);

	return SUCCEED;
}

int cfg_read_file(const char* path, std::span<const cfg_parameter> table, int requirement, int strictness,
		std::string& error)
{
	error.clear();

	for (const cfg_parameter& row : table)
	{
		if (!row_is_valid(row))
		{
			error = orv_internal_error_text(__FILE__, __LINE__);
			return FAIL;
		}
	}

	return cfg_read_level(path, table, 0, requirement, strictness, error);
}
