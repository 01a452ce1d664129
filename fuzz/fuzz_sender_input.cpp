// Sender input lines: every line of the input is split with and without time
// stamps, with and without a default host, and its error is described.
#include "input_fields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Cuts the input at newlines and runs each line through parse_input_line in four combinations,
// trapping when an accepted record breaks a size or time stamp limit. The same line then goes
// field by field through next_input_field with a small limit of 16, so that long fields meet the
// bound.
void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view rest(reinterpret_cast<const char*>(data), size);
	const std::string default_host = "fuzz-host";
	const std::string no_host;
	// Shared by all calls and lines, so each parse starts with what the previous one left.
	input_record record;
	int line_number = 0;

	while (!rest.empty())
	{
		const size_t end = rest.find('\n');
		const std::string_view line = rest.substr(0, end);

		rest = std::string_view::npos == end ? std::string_view() : rest.substr(end + 1);
		line_number++;

		for (const bool with_timestamps : {false, true})
		{
			for (const std::string* host : {&default_host, &no_host})
			{
				const input_error error = parse_input_line(line, with_timestamps, *host, record);

				if (input_error::none == error)
				{
					check(record.host.size() < ORV_INPUT_HOST_SIZE);
					check(record.key.size() < ORV_INPUT_KEY_SIZE);
					check(!with_timestamps || record.timestamp <= ORV_INPUT_TIMESTAMP_MAX);
				}
				else
				{
					(void)describe_input_error(error, line_number);
				}
			}
		}

		std::string field;

		for (size_t pos = 0; ORV_INPUT_NO_FIELD != pos && pos <= line.size();)
		{
			const size_t next = next_input_field(line, pos, field, 16);

			check(field.size() < 16);
			// A position that does not advance would make this loop endless.
			if (ORV_INPUT_NO_FIELD != next && next <= pos)
				break;
			pos = next;
		}
	}

	return 0;
}
