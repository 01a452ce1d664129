// Splitting one input line into host, key, optional time stamp and value.
#ifndef ORVANE_SENDER_INPUT_FIELDS_H
#define ORVANE_SENDER_INPUT_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Host and key keep at most 2047 bytes, a time stamp 31 (longer text is cut).
constexpr size_t ORV_INPUT_HOST_SIZE = 2048;
constexpr size_t ORV_INPUT_KEY_SIZE = 2048;
constexpr size_t ORV_INPUT_TIMESTAMP_SIZE = 32;
// The largest time stamp accepted.
constexpr uint32_t ORV_INPUT_TIMESTAMP_MAX = 2147483647;

// No field can be read at this position.
constexpr size_t ORV_INPUT_NO_FIELD = std::string_view::npos;

// Reads the field at pos of line into field, keeping at most size - 1 bytes
// of it, and returns the position of the next field (blanks skipped), or
// ORV_INPUT_NO_FIELD. A field is unquoted text up to a space or tab, or text
// in double quotes with the escapes \" \\ and \n (a backslash before anything
// else stays); the closing quote must be followed by the end, a space or a
// tab. An empty rest of line gives an empty field.
size_t next_input_field(std::string_view line, size_t pos, std::string& field, size_t size);

// One parsed line: its fields as views into the line (valid while it is),
// or into the record's own buffers where a field had to be unescaped, or
// into the default host. The buffers are reused from line to line.
struct input_record
{
	std::string_view host;
	std::string_view key;
	std::string_view timestamp_text;
	std::string_view value;
	uint32_t timestamp = 0;  // only with time stamps

	std::string host_buffer;
	std::string key_buffer;
	std::string timestamp_buffer;
	std::string value_buffer;
};

enum class input_error
{
	none,
	hostname_required,
	no_default_hostname,
	key_required,
	timestamp_required,
	value_required,
	too_many_parameters,
	invalid_timestamp,
};

// Splits a line (without its line end) into the record. A host of "-" is
// replaced by default_host; an empty default_host means there is none. The
// value is the rest of the line verbatim unless it starts with a quote, in
// which case it must be one quoted field. The record's fields may be views
// of line and of default_host: both must outlive the record's use.
input_error parse_input_line(std::string_view line, bool with_timestamps, const std::string& default_host,
		input_record& record);

// The log level and message of an input error for a line number.
struct input_error_report
{
	int level;
	std::string message;
};

input_error_report describe_input_error(input_error error, int line_number);

#endif
