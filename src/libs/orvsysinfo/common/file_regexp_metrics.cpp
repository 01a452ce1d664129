// vfs.file.regexp and vfs.file.regmatch: the first line of a range that
// matches a regular expression.
#include "file_metrics.h"

#include "file_item_util.h"
#include "item_checks.h"
#include "orvregexp.h"

#include <limits>

namespace
{
// Searches a file line by line for a regular expression and answers with either the text built
// from the first matching line or a 1/0 flag. Both handlers first have parse_search check the
// request and fill a line_search, then hand that and a small test function to search_lines, which
// opens the file, counts the lines and stops at the first match or at the end of the range.
// Finding nothing is a success, answered with an empty string or 0; a failure means bad
// parameters, a file that cannot be opened or read, or a spent time budget.
constexpr int regexp_flags = ORV_REG_EXTENDED | ORV_REG_NEWLINE;

struct line_search
{
	// Both pointers lead into the request's own parameter strings, so they hold only while the
	// request lives and its parameters stay unchanged.
	const char* path = nullptr;
	const char* pattern = nullptr;
	std::string encoding;
	// Lines are counted from 1, so 0 and 1 both start at the first line.
	uint32_t start_line = 0;
	uint32_t end_line = std::numeric_limits<uint32_t>::max();
};

// A line number parameter: absent or empty gives the default, anything but a
// decimal 32-bit unsigned number fails.
int parse_line_number(const orv_item_request& request, int index, uint32_t& value)
{
	if (orv_item_param_is_default(request, index))
		return SUCCEED;

	return orv_parse_unsigned(orv_item_param(request, index), ORV_PARSE_UNLIMITED, &value);
}

int parse_search(const orv_item_request& request, int max_params, const char* range_message, line_search& search,
		orv_metric_result& result)
{
	if (SUCCEED != orv_check_first_param(request, max_params, result))
		return FAIL;

	const char* message = nullptr;

	if (orv_item_param_is_default(request, 1))
		message = "Invalid second parameter.";
	else if (SUCCEED != parse_line_number(request, 3, search.start_line))
		message = "Invalid fourth parameter.";
	else if (SUCCEED != parse_line_number(request, 4, search.end_line))
		message = "Invalid fifth parameter.";
	else if (search.start_line > search.end_line)
		message = range_message;

	if (nullptr != message)
	{
		orv_result_set_msg(result, message);
		return FAIL;
	}

	search.path = orv_item_param(request, 0);
	search.pattern = orv_item_param(request, 1);
	search.encoding = file_item_encoding(request, 2);
	return SUCCEED;
}

// Calls test(line) for every line in the range, converted to UTF-8 and
// without its line end, until it returns true. SUCCEED with found telling
// whether it did; FAIL with the message set.
template <typename Test>
int search_lines(const line_search& search, orv_metric_result& result, bool& found, Test test)
{
	file_item_budget budget;
	// a pattern that could keep matching one line for hours gives up within
	// the item's own time
	regexp_deadline matching(orv_metric_settings().timeout);
	file_item_fd file;

	found = false;

	if (SUCCEED != file.open(search.path, result))
		return FAIL;

	if (budget.exceeded(result))
		return FAIL;

	file_line_reader reader(file.get(), search.encoding);
	uint64_t line_number = 0;
	int64_t length;

	while (0 < (length = reader.next()))
	{
		if (budget.exceeded(result))
			return FAIL;

		if (++line_number < search.start_line)
			continue;

		std::string line = reader.utf8(length);

		orv_strip_right(line, "\r\n");

		if (test(line))
		{
			found = true;
			return SUCCEED;
		}

		if (regexp_timed_out())
		{
			orv_result_set_msg(result, "Timeout while processing item.");
			return FAIL;
		}

		if (line_number >= search.end_line)
			return SUCCEED;
	}

	if (0 > length)
	{
		orv_result_set_msg(result, "Cannot read from file.");
		return FAIL;
	}

	return SUCCEED;
}
}  // namespace

int orv_vfs_file_regexp(const orv_item_request& request, orv_metric_result& result)
{
	line_search search;

	if (SUCCEED != parse_search(request, 6, "Start line parameter must not exceed end line.", search, result))
		return METRIC_FAIL;

	const char* output_template = orv_item_param(request, 5);
	std::string output;
	bool found;

	if (SUCCEED != search_lines(search, result, found, [&](const std::string& line) {
			// No value means no match and the search goes on. A value that is an empty string is
			// still a match and ends it.
			std::optional<std::string> out =
					regexp_substitute(line.c_str(), search.pattern, output_template, regexp_flags);
			if (!out)
				return false;
			output = std::move(*out);
			return true;
		}))
	{
		return METRIC_FAIL;
	}

	orv_result_set_str(result, found ? output : std::string());
	return METRIC_OK;
}

int orv_vfs_file_regmatch(const orv_item_request& request, orv_metric_result& result)
{
	line_search search;

	if (SUCCEED != parse_search(request, 5, "Start line must not exceed end line.", search, result))
		return METRIC_FAIL;

	bool found;

	if (SUCCEED != search_lines(search, result, found, [&](const std::string& line) {
			return nullptr != regexp_find(line.c_str(), search.pattern, regexp_flags);
		}))
	{
		return METRIC_FAIL;
	}

	orv_result_set_uint(result, found ? 1 : 0);
	return METRIC_OK;
}
