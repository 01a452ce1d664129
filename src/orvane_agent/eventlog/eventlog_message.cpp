// The text of an event: the description used when no message file or
// provider gives one, the arguments of a classic message, and the parameter
// messages that a classic text refers to.
#include <cctype>
#include <string>

#include "eventlog.h"
#include "orvcommon.h"

namespace
{
// Seconds between 1601-01-01 and 1970-01-01, in 100-ns units.
constexpr uint64_t filetime_epoch = 116444736000000000ULL;
constexpr uint64_t filetime_per_second = 10000000ULL;

// Joins with "; " and drops the separator along with a skipped string: "a", "", "b" become "a; b"
// with skip_empty and "a; ; b" without it.
void append_joined(std::string& text, const std::vector<std::string>& strings, bool skip_empty)
{
	bool first = true;

	for (const std::string& s : strings)
	{
		if (skip_empty && s.empty())
			continue;

		if (!first)
			text += "; ";

		text += s;
		first = false;
	}
}

std::string classic_description(const eventlog_record& record)
{
	// Only the low 16 bits of a classic id are shown, so 0x40000007 appears as 7.
	// query_description() prints the id unmasked.
	std::string text = orv_format("The description for Event ID:%lu in Source:'%s' cannot be found. The local "
			"computer may not have the necessary registry information or message DLL files to display messages "
			"from a remote computer.", static_cast<unsigned long>(record.event_id & 0xffff), record.source.c_str());

	if (!record.strings.empty())
	{
		text += " The following information is part of the event: ";
		append_joined(text, record.strings, false);
	}

	return text;
}

std::string query_description(const eventlog_record& record)
{
	std::string text = orv_format("The description for Event ID:%lu in Source:'%s' cannot be found. Either the "
			"component that raises this event is not installed on your local computer or the installation is "
			"corrupted. You can install or repair the component on the local computer. If the event originated on "
			"another computer, the display information had to be saved with the event.",
			static_cast<unsigned long>(record.event_id), record.source.c_str());

	// Empty strings are left out here, whereas the classic description keeps them so that each
	// string's place can still be seen.
	if (eventlog_data::array == record.data && !record.strings.empty())
	{
		text += " The following information was included with the event: ";
		append_joined(text, record.strings, true);
	}
	else if (eventlog_data::single == record.data)
	{
		text += "The following information was included with the event: ";
		// A single value may come without a string, and front() on an empty vector is undefined.
		text += record.strings.empty() ? std::string() : record.strings.front();
	}

	return text;
}
}  // namespace

// Returns the record's own message without copying it, even an empty one, and fills scratch only
// when there is none. The result is valid while record and scratch both stay unchanged.
const std::string& eventlog_message_text(eventlog_api api, const eventlog_record& record, std::string& scratch)
{
	if (record.message.has_value())
		return *record.message;

	scratch = eventlog_api::classic == api ? classic_description(record) : query_description(record);
	return scratch;
}

// Returns by value because scratch ends with this call.
std::string eventlog_message_text(eventlog_api api, const eventlog_record& record)
{
	std::string scratch;

	return eventlog_message_text(api, record, scratch);
}

// The result has exactly 100 entries, so %1 to %100 each find an argument at index n - 1. With two
// strings given, the third entry is "%3"; strings past the hundredth are ignored.
std::vector<std::string> classic_insert_arguments(const std::vector<std::string>& strings)
{
	std::vector<std::string> args;

	args.reserve(EVENTLOG_MAX_INSERTS);

	for (size_t i = 0; i < EVENTLOG_MAX_INSERTS; i++)
	{
		if (i < strings.size())
			args.push_back(strings[i]);
		else
			args.push_back(std::string(1, '%').append(std::to_string(i + 1)));
	}

	return args;
}

// Copies the text from left to right, swapping each reference for its parameter message. If 5
// stands for "read", "Access: %%5" becomes "Access: read"; a lone "%5" in a text that also holds
// "%%" stays as it is.
std::string expand_parameter_inserts(const std::string& text, const eventlog_parameter_lookup& lookup)
{
	// Parameter references are written "%%n"; a text without any uses "%n".
	const size_t marker = std::string::npos != text.find("%%") ? 2 : 1;
	std::string out;

	out.reserve(text.size());

	for (size_t i = 0; i < text.size();)
	{
		const size_t digits = i + marker;
		// Reading text[i + 1] at the last character is defined, as a std::string yields a NUL
		// there. The test on the preceding character leaves "%%%5" whole: the first '%' has no
		// digit two places on, and the second follows a '%'.
		const bool reference = '%' == text[i] && (1 == marker || '%' == text[i + 1]) && digits < text.size() &&
				0 != std::isdigit(static_cast<unsigned char>(text[digits])) && (0 == i || '%' != text[i - 1]);

		if (!reference)
		{
			out += text[i++];
			continue;
		}

		size_t end = digits;
		uint64_t number = 0;

		while (end < text.size() && 0 != std::isdigit(static_cast<unsigned char>(text[end])))
		{
			// Adding stops once the number exceeds 32 bits, so the 64-bit value cannot overflow
			// however many digits follow. The remaining digits are still consumed, and the
			// reference stays in the text without a lookup.
			if (number <= UINT32_MAX)
				number = number * 10 + static_cast<unsigned>(text[end] - '0');
			end++;
		}

		std::optional<std::string> parameter;

		if (number <= UINT32_MAX)
			parameter = lookup(static_cast<uint32_t>(number));

		if (parameter.has_value())
			out += *parameter;
		else
			out.append(text, i, end - i);

		// Goes on behind the digits of the source text, so references inside an inserted message
		// are not expanded.
		i = end;
	}

	return out;
}

bool eventlog_is_full_path(std::string_view path)
{
	// The separator after the colon is required: "C:file.dll" depends on the drive's current
	// directory and is refused.
	const bool drive = 3 <= path.size() && 0 != std::isalpha(static_cast<unsigned char>(path[0])) &&
			':' == path[1] && ('\\' == path[2] || '/' == path[2]);
	// The third character must start a server name, so a third backslash is refused. The length
	// test comes first because indexing a string_view past its end is undefined.
	const bool share = 3 <= path.size() && '\\' == path[0] && '\\' == path[1] && '\\' != path[2];

	return drive || share;
}

uint32_t eventlog_filetime_to_unix(uint64_t filetime)
{
	// The difference is unsigned and would wrap to a huge value for an earlier time.
	if (filetime < filetime_epoch)
		return 0;

	// Parts of a second are dropped: 116444736019999999 gives 1. The result fits 32 bits until
	// early 2106.
	return static_cast<uint32_t>((filetime - filetime_epoch) / filetime_per_second);
}
