// Splitting input lines: single fields, whole lines, and the messages of
// malformed lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "input_fields.h"
#include "orvlog.h"

namespace
{
constexpr size_t no_field = ORV_INPUT_NO_FIELD;

// The returned position is the start of the next field, past the blanks between them, or the end
// of the line. In the second case abc ends at 7, the blanks take 7 to 9, and 10 is returned.
TEST(NextInputField, ReadsOneFieldAndFindsTheNext)
{
	const struct
	{
		const char* line;
		size_t pos;
		// Counts the terminating byte as well: a size of 4 keeps three bytes. The rest of the
		// field is cut but still skipped, so the next position is the same as without the cut. An
		// escape counts as the one byte it stands for.
		size_t size;
		const char* field;
		size_t next;
	} cases[] = {
		{"abc def", 0, 64, "abc", 4},
		{"  \t abc \t def", 0, 64, "abc", 10},
		{"abc def", 4, 64, "def", 7},
		{"abc", 3, 64, "", 3},
		{"", 0, 64, "", 0},
		{"   ", 0, 64, "", 3},
		{"a\"b\"c d", 0, 64, "a\"b\"c", 6},
		{"\"a b\" c", 0, 64, "a b", 6},
		{"\"\" c", 0, 64, "", 3},
		{"\"x \\\"y\\\" z\"", 0, 64, "x \"y\" z", 11},
		{"\"a\\\\b\"", 0, 64, "a\\b", 6},
		{"\"a\\nb\"", 0, 64, "a\nb", 6},
		{"\"a\\tb\\\"", 0, 64, nullptr, no_field},
		{"\"a\\tb\"", 0, 64, "a\\tb", 6},
		{"\"a\\\"", 0, 64, nullptr, no_field},
		{"\"a\\", 0, 64, nullptr, no_field},
		{"\"abc", 0, 64, nullptr, no_field},
		{"\"abc\"d", 0, 64, nullptr, no_field},
		{"\"abc\"\td", 0, 64, "abc", 6},
		{"abcdef g", 0, 4, "abc", 7},
		{"\"abcdef\" g", 0, 4, "abc", 9},
		{"\"a\\nbcdef\" g", 0, 4, "a\nb", 11},
	};

	for (const auto& c : cases)
	{
		// Filled beforehand, so that an empty field has to be written by the call and cannot pass
		// by having been left alone.
		std::string field = "stale";
		size_t next = next_input_field(c.line, c.pos, field, c.size);

		EXPECT_EQ(c.next, next) << c.line;

		if (nullptr != c.field)
		{
			EXPECT_EQ(c.field, field) << c.line;
		}
	}
}

// Unquoted fields are scanned several bytes at a time: a blank is found at
// every position of a long field, and bytes next to blanks are not taken for
// them.
TEST(NextInputField, FindsTheBlankAtEveryPosition)
{
	const char blanks[] = {' ', '\t'};
	// Neighbours of the blank (0x20) and the tab (0x09), and the same two with another bit set:
	// 0x29 is the tab plus 0x20, 0xa0 and 0x89 are the blank and the tab with the high bit. A scan
	// that mixes up bits or carries between bytes would stop at one of them.
	const char lookalikes[] = {'!', '\x08', '\x0a', '\x1f', '\x29', '\xa0', '\x89', '\x00'};

	// Lengths from 1 to 20 cover short fields as well as ones that span several blocks with a
	// remainder.
	for (size_t length = 1; length <= 20; length++)
	{
		for (char blank : blanks)
		{
			for (char other : lookalikes)
			{
				std::string text(length, other);
				std::string field;

				SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(other));
				// The view carries its length, so the zero byte among the lookalikes does not end
				// the line.
				EXPECT_EQ(length, next_input_field(std::string_view(text), 0, field, 64));
				EXPECT_EQ(text, field);

				// Starts at 1, since a blank at 0 would be skipped as a leading one instead of
				// ending the field.
				for (size_t at = 1; at < length; at++)
				{
					std::string line(length, other);

					line[at] = blank;
					// Gives the line another field even when the blank is its last byte: with
					// length 3 and the blank at 2, the next field starts at 3.
					line += "z";

					EXPECT_EQ(at + 1, next_input_field(std::string_view(line), 0, field, 64)) << "blank at " << at;
					EXPECT_EQ(line.substr(0, at), field) << "blank at " << at;
				}
			}
		}
	}
}

// The defaults let a case that expects an error stop after the error.
struct line_case
{
	const char* line;
	bool with_timestamps;
	const char* default_host;
	input_error error;
	const char* host = "";
	const char* key = "";
	const char* value = "";
	uint32_t timestamp = 0;
};

TEST(ParseInputLine, SplitsHostKeyTimestampAndValue)
{
	using e = input_error;
	// An unquoted value is the rest of the line, with its inner quotes and trailing blanks; a
	// quoted one ends at its closing quote, and just blanks may follow. A lone dash, quoted or
	// not, takes the default host, and an empty default counts as none. Time stamps are plain
	// digits up to 2147483647: one more, a sign or a letter is refused.
	const line_case cases[] = {
		{"h k v", false, "", e::none, "h", "k", "v"},
		{"h k a b  c ", false, "", e::none, "h", "k", "a b  c "},
		{"h k x \"y\" z", false, "", e::none, "h", "k", "x \"y\" z"},
		{"h k \"x \\\"y\\\" z\"", false, "", e::none, "h", "k", "x \"y\" z"},
		{"h k \"x y\"  \t", false, "", e::none, "h", "k", "x y"},
		{"\t h \t k \t v", false, "", e::none, "h", "k", "v"},
		{"\"a host\" \"a key\" v", false, "", e::none, "a host", "a key", "v"},
		{"- k v", false, "dflt", e::none, "dflt", "k", "v"},
		{"\"-\" k v", false, "dflt", e::none, "dflt", "k", "v"},
		{"-- k v", false, "", e::none, "--", "k", "v"},
		{"h k 1700000000 42", true, "", e::none, "h", "k", "42", 1700000000},
		{"h k 0 \"4 2\"", true, "", e::none, "h", "k", "4 2", 0},
		{"h k 2147483647 v w", true, "", e::none, "h", "k", "v w", 2147483647},
		{"h k 0002147483647 v", true, "", e::none, "h", "k", "v", 2147483647},
		{"h k \"17\" v", true, "", e::none, "h", "k", "v", 17},
		// A quoted empty text is a value; only an empty rest of line is not.
		{"h k \"\"", false, "", e::none, "h", "k", ""},
		{"h k \"\"  ", false, "", e::none, "h", "k", ""},
		{"h k 5 \"\"", true, "", e::none, "h", "k", "", 5},

		{"", false, "", e::hostname_required},
		{"   ", false, "", e::hostname_required},
		{"\"\" k v", false, "", e::hostname_required},
		{"\"h k v", false, "", e::hostname_required},
		{"\"h\"k v", false, "", e::hostname_required},
		{"- k v", false, "", e::no_default_hostname},
		{"h", false, "", e::key_required},
		{"h  ", false, "", e::key_required},
		{"h \"\" v", false, "", e::key_required},
		{"h \"k v", false, "", e::key_required},
		{"h k", false, "", e::value_required},
		{"h k ", false, "", e::value_required},
		{"h k \"abc", false, "", e::value_required},
		{"h k \"abc\"d", false, "", e::value_required},
		{"h k \"abc\" d", false, "", e::too_many_parameters},
		{"h k", true, "", e::timestamp_required},
		{"h k \"\" v", true, "", e::timestamp_required},
		{"h k 1", true, "", e::value_required},
		{"h k 2147483648 v", true, "", e::invalid_timestamp},
		{"h k -1 v", true, "", e::invalid_timestamp},
		{"h k +1 v", true, "", e::invalid_timestamp},
		{"h k 1x v", true, "", e::invalid_timestamp},
		{"h k 1 \"v\" w", true, "", e::too_many_parameters},
	};

	for (const auto& c : cases)
	{
		// The record's fields may be views of the line and of the default
		// host: both outlive it here, as they do in the input loop.
		const std::string default_host = c.default_host;
		input_record record;
		input_error error = parse_input_line(c.line, c.with_timestamps, default_host, record);

		EXPECT_EQ(c.error, error) << c.line;

		// After an error the record's fields mean nothing, and a wrong error has already been
		// reported above.
		if (input_error::none != c.error || input_error::none != error)
			continue;

		EXPECT_EQ(c.host, record.host) << c.line;
		EXPECT_EQ(c.key, record.key) << c.line;
		EXPECT_EQ(c.value, record.value) << c.line;

		if (c.with_timestamps)
		{
			EXPECT_EQ(c.timestamp, record.timestamp) << c.line;
		}
	}
}

TEST(ParseInputLine, CutsHostKeyAndTimestampButNeverTheValue)
{
	const std::string long_text(5000, 'x');
	input_record record;

	const std::string no_host, three_fields = long_text + " " + long_text + " " + long_text;

	// Host and key keep 2047 of their 5000 bytes. What is cut is skipped, not taken as the start
	// of the following field, so the value still arrives whole.
	ASSERT_EQ(input_error::none, parse_input_line(three_fields, false, no_host, record));
	EXPECT_EQ(std::string(2047, 'x'), record.host);
	EXPECT_EQ(std::string(2047, 'x'), record.key);
	EXPECT_EQ(long_text, record.value);

	const std::string quoted_value = "- k \"" + long_text + "\"";

	// The default host is cut to the same length as one read from the line.
	ASSERT_EQ(input_error::none, parse_input_line(quoted_value, false, long_text, record));
	EXPECT_EQ(std::string(2047, 'x'), record.host);
	EXPECT_EQ(long_text, record.value);

	// The time stamp field keeps 31 bytes: leading zeros beyond them are cut.
	const std::string long_stamp = "h k " + std::string(31, '0') + "99 v";

	// The 31 bytes kept are all zeros, so the stamp reads as 0 and the 99 is lost without an
	// error.
	ASSERT_EQ(input_error::none, parse_input_line(long_stamp, true, no_host, record));
	EXPECT_EQ(0u, record.timestamp);
}

TEST(DescribeInputError, GivesLevelAndMessageWithTheLineNumber)
{
	using e = input_error;
	const struct
	{
		input_error error;
		int line;
		// A bad time stamp is reported as a warning, the other six errors as critical.
		int level;
		const char* message;
	} cases[] = {
		{e::hostname_required, 1, LOG_LEVEL_CRIT, "[line 1] 'Hostname' required"},
		{e::no_default_hostname, 7, LOG_LEVEL_CRIT,
				"[line 7] '-' encountered as 'Hostname', but no default hostname was specified"},
		{e::key_required, 12, LOG_LEVEL_CRIT, "[line 12] 'Key' required"},
		{e::timestamp_required, 250, LOG_LEVEL_CRIT, "[line 250] 'Timestamp' required"},
		{e::value_required, 251, LOG_LEVEL_CRIT, "[line 251] 'Key value' required"},
		{e::too_many_parameters, 1000000, LOG_LEVEL_CRIT, "[line 1000000] too many parameters"},
		{e::invalid_timestamp, 3, LOG_LEVEL_WARNING, "[line 3] invalid 'Timestamp' value detected"},
	};

	for (const auto& c : cases)
	{
		input_error_report report = describe_input_error(c.error, c.line);

		EXPECT_EQ(c.level, report.level) << c.message;
		EXPECT_EQ(c.message, report.message);
	}
}
}  // namespace
