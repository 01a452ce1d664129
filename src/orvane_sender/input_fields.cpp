// Splitting one input line into host, key, optional time stamp and value.
#include "input_fields.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "orvcommon.h"
#include "orvlog.h"

namespace
{
bool is_blank(char c)
{
	return ' ' == c || '\t' == c;
}

size_t skip_blanks(std::string_view line, size_t pos)
{
	while (pos < line.size() && is_blank(line[pos]))
		pos++;

	return pos;
}

// The position of the first blank at or after pos, or the end of the line.
// Eight bytes at a time: the lowest byte the test flags is always a true
// match (a borrow only ever flags bytes above a match).
size_t find_blank(std::string_view line, size_t pos)
{
	static_assert(std::endian::little == std::endian::native, "the first byte of a word is its lowest");
	constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;

	for (uint64_t word; pos + sizeof(word) <= line.size(); pos += sizeof(word))
	{
		std::memcpy(&word, line.data() + pos, sizeof(word));

		const uint64_t spaces = word ^ (ones * ' '), tabs = word ^ (ones * '\t');
		const uint64_t found = ((spaces - ones) & ~spaces & highs) | ((tabs - ones) & ~tabs & highs);

		if (0 != found)
			return pos + static_cast<size_t>(std::countr_zero(found)) / 8;
	}

	while (pos < line.size() && !is_blank(line[pos]))
		pos++;

	return pos;
}

// Appends c unless the field already holds size - 1 bytes.
void append_bounded(std::string& field, size_t size, char c)
{
	if (field.size() + 1 < size)
		field.push_back(c);
}

// next_input_field() giving the field as a view: into the line when it
// stands there as it is, into buffer when it is unescaped.
size_t next_field_view(std::string_view line, size_t pos, std::string& buffer, size_t size, std::string_view& field)
{
	pos = skip_blanks(line, pos);

	if (pos < line.size() && '"' == line[pos])
	{
		buffer.clear();

		for (pos++;; pos++)
		{
			if (pos == line.size())
			{
				field = buffer;
				return ORV_INPUT_NO_FIELD;  // no closing quote
			}

			char c = line[pos];

			if ('"' == c)
				break;

			if ('\\' == c && pos + 1 < line.size())
			{
				switch (line[pos + 1])
				{
					case '"':
					case '\\':
						c = line[++pos];
						break;
					case 'n':
						pos++;
						c = '\n';
						break;
				}
			}

			append_bounded(buffer, size, c);
		}

		field = buffer;
		pos++;

		if (pos < line.size() && !is_blank(line[pos]))
			return ORV_INPUT_NO_FIELD;
	}
	else
	{
		const size_t start = pos;

		pos = find_blank(line, pos);

		field = line.substr(start, std::min(pos - start, size - 1));
	}

	return skip_blanks(line, pos);
}
}  // namespace

size_t next_input_field(std::string_view line, size_t pos, std::string& field, size_t size)
{
	std::string_view view;

	// A quoted field is unescaped into field itself.
	pos = next_field_view(line, pos, field, size, view);

	if (view.data() != field.data())
		field.assign(view);

	return pos;
}

input_error parse_input_line(std::string_view line, bool with_timestamps, const std::string& default_host,
		input_record& record)
{
	size_t pos = next_field_view(line, 0, record.host_buffer, ORV_INPUT_HOST_SIZE, record.host);

	if (ORV_INPUT_NO_FIELD == pos || record.host.empty())
		return input_error::hostname_required;

	if ("-" == record.host)
	{
		if (default_host.empty())
			return input_error::no_default_hostname;

		record.host = std::string_view(default_host).substr(0, ORV_INPUT_HOST_SIZE - 1);
	}

	if (ORV_INPUT_NO_FIELD == (pos = next_field_view(line, pos, record.key_buffer, ORV_INPUT_KEY_SIZE, record.key)) ||
			record.key.empty())
	{
		return input_error::key_required;
	}

	if (with_timestamps && (ORV_INPUT_NO_FIELD == (pos = next_field_view(line, pos, record.timestamp_buffer,
			ORV_INPUT_TIMESTAMP_SIZE, record.timestamp_text)) || record.timestamp_text.empty()))
	{
		return input_error::timestamp_required;
	}

	if (pos < line.size() && '"' != line[pos])
	{
		// Unquoted, the value is the rest of the line as it stands.
		record.value = line.substr(pos);
	}
	else
	{
		// Only an empty rest of line lacks a value: a quoted "" is an empty
		// value and goes out as such.
		if (pos >= line.size())
			return input_error::value_required;

		pos = next_field_view(line, pos, record.value_buffer, std::string::npos, record.value);

		if (ORV_INPUT_NO_FIELD == pos)
			return input_error::value_required;

		if (pos < line.size())
			return input_error::too_many_parameters;
	}

	if (with_timestamps)
	{
		// The number is read from a text of its own, which ends where the
		// field does.
		if (record.timestamp_text.data() != record.timestamp_buffer.data())
			record.timestamp_buffer.assign(record.timestamp_text);

		if (SUCCEED != orv_parse_unsigned(record.timestamp_buffer.c_str(), ORV_PARSE_UNLIMITED, &record.timestamp,
				0, ORV_INPUT_TIMESTAMP_MAX))
		{
			return input_error::invalid_timestamp;
		}
	}

	return input_error::none;
}

input_error_report describe_input_error(input_error error, int line_number)
{
	switch (error)
	{
		case input_error::hostname_required:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] 'Hostname' required", line_number)};
		case input_error::no_default_hostname:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] '-' encountered as 'Hostname', but no default hostname"
					" was specified", line_number)};
		case input_error::key_required:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] 'Key' required", line_number)};
		case input_error::timestamp_required:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] 'Timestamp' required", line_number)};
		case input_error::value_required:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] 'Key value' required", line_number)};
		case input_error::too_many_parameters:
			return {LOG_LEVEL_CRIT, orv_format("[line %d] too many parameters", line_number)};
		case input_error::invalid_timestamp:
			return {LOG_LEVEL_WARNING, orv_format("[line %d] invalid 'Timestamp' value detected", line_number)};
		case input_error::none:
			break;
	}

	ORV_THIS_SHOULD_NEVER_HAPPEN;
	return {LOG_LEVEL_CRIT, ""};
}
