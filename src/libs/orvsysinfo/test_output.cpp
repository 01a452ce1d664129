// Output of the agent's test modes: -t <key> tests one item, -p every item.
#include "orvsysinfo.h"

#include <cstdio>

namespace
{

// Keys are padded to this column so that the values line up.
constexpr size_t KEY_COLUMN = 45;

}  // namespace

// Builds one line per item, the key padded to a fixed column and then its values in brackets with
// a type letter, and prints it to standard output. orv_test_item prints the line for one key, and
// orv_test_all_items calls it for the metric table and then for the alias names. An item that
// fails still gets a line, marked with ORV_NOTSUPPORTED and its message if it has one.
std::string orv_test_item_line(const char* text)
{
	std::string line(text);

	// "net.dns" has 7 characters and gets 38 spaces; a key of 45 or more gets none.
	if (!line.empty() && line.size() < KEY_COLUMN)
		line.append(KEY_COLUMN - line.size(), ' ');

	orv_metric_result result;
	if (orv_dispatch_item(text, DISPATCH_ALIAS, result) == SUCCEED)
	{
		// These tests are independent, so a result with several values set shows them all.
		if ((result.present & RESULT_UINT64) != 0)
			line += " [u|" + std::to_string(result.uint_value) + "]";
		if ((result.present & RESULT_DOUBLE) != 0)
			orv_format_append(line, " [d|%lf]", result.dbl_value);
		if ((result.present & RESULT_STR) != 0)
			line += " [s|" + result.str_value + "]";
		if ((result.present & RESULT_TEXT) != 0)
			line += " [t|" + result.text_value + "]";
		if ((result.present & RESULT_MSG) != 0)
			line += " [m|" + result.message + "]";
	}
	else if ((result.present & RESULT_MSG) != 0)
	{
		line += std::string(" [m|") + ORV_NOTSUPPORTED + "] [" + result.message + "]";
	}
	else
	{
		line += std::string(" [m|") + ORV_NOTSUPPORTED + "]";
	}

	return line;
}

void orv_test_item(const char* text)
{
	const std::string line = orv_test_item_line(text) + "\n";
	// Written by length, so a zero byte inside a value does not cut the line short.
	std::fwrite(line.data(), 1, line.size(), stdout);
	std::fflush(stdout);
}

void orv_test_all_items()
{
	for (const orv_metric& metric : orv_metrics())
	{
		if (metric.key == "__UserPerfCounter")
			continue;

		std::string text = metric.key;
		// For a user parameter test_params holds its command line, not sample arguments, so it
		// must not go into the brackets.
		if ((metric.flags & METRIC_FLAG_USER) == 0 && metric.test_params)
			text += "[" + *metric.test_params + "]";

		orv_test_item(text.c_str());
	}

	for (const std::string& name : orv_alias_names())
		orv_test_item(name.c_str());
}
