// Event texts: the severity tables of both interfaces, the descriptions sent
// when no message is available, the arguments of classic messages, parameter
// messages and the time conversion.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "eventlog.h"

namespace
{
// Checks the functions that turn the raw fields of an event into the code and texts of a value.
// Records are filled in by hand and parameter messages come from a small map, so no event log or
// message file is opened. A record with a message yields that message; without one, a description
// is built from its event ID, source and strings, worded differently for each interface. The other
// tests cover the arguments and references put into messages, the paths accepted for message files
// and the conversion of event times. A type without a name keeps its number as the code and has an
// empty text, as 3 and 32 do.
TEST(EventlogSeverity, ClassicTable)
{
	const struct
	{
		unsigned type;
		uint16_t code;
		std::string text;
	} cases[] = {{0, 1, "Information"}, {4, 1, "Information"}, {1, 4, "Error"}, {2, 2, "Warning"},
			{8, 8, "Success Audit"}, {16, 7, "Failure Audit"}, {3, 3, ""}, {32, 32, ""}};

	for (const auto& c : cases)
	{
		const eventlog_severity s = classic_severity(c.type);

		EXPECT_EQ(c.code, s.code) << c.type;
		EXPECT_EQ(c.text, s.text) << c.type;
	}
}

TEST(EventlogSeverity, QueryTableWithAuditKeywords)
{
	const uint64_t failure = EVENTLOG_KEYWORD_AUDIT_FAILURE, success = EVENTLOG_KEYWORD_AUDIT_SUCCESS;
	const struct
	{
		// Levels are not classic types: 1 is Critical with code 9 here, but Error with code 4 in
		// the classic table. An unnamed level such as 6 passes through as its own code with an
		// empty text.
		unsigned level;
		uint64_t keywords;
		uint16_t code;
		std::string text;
	} cases[] = {
		{0, 0, 1, "Information"},
		{4, 0x8000000000000000ULL, 1, "Information"},
		{4, failure, 7, "Failure Audit"},
		{0, failure | success, 7, "Failure Audit"},  // failure wins
		{4, success, 8, "Success Audit"},
		{1, 0, 9, "Critical"},
		{1, success, 9, "Critical"},  // audit bits count only for levels 0 and 4
		{2, 0, 4, "Error"},
		{3, failure, 2, "Warning"},
		{5, 0, 10, "Verbose"},
		{6, 0, 6, ""},
	};

	for (const auto& c : cases)
	{
		const eventlog_severity s = query_severity(c.level, c.keywords);

		EXPECT_EQ(c.code, s.code) << c.level << "/" << c.keywords;
		EXPECT_EQ(c.text, s.text) << c.level << "/" << c.keywords;
	}
}

TEST(EventlogMessage, MessageWinsOverDescription)
{
	eventlog_record r;

	// Assigning even an empty message counts as having one, so the strings below must not lead to
	// a description.
	r.message = "";
	r.strings = {"a"};
	EXPECT_EQ("", eventlog_message_text(eventlog_api::classic, r));
}

TEST(EventlogMessage, ClassicDescriptionUsesSixteenBitIdAndInsertionStrings)
{
	eventlog_record r;

	// The low sixteen bits of 0x40010005 are 0x0005, hence the 5 in the expected text.
	r.event_id = 0x40010005;
	r.source = "Tcpip";
	const std::string base = "The description for Event ID:5 in Source:'Tcpip' cannot be found. The local computer "
			"may not have the necessary registry information or message DLL files to display messages from a "
			"remote computer.";

	EXPECT_EQ(base, eventlog_message_text(eventlog_api::classic, r));

	// The empty string keeps its place in the classic list, which gives two separators in a row;
	// the query list further down drops it.
	r.strings = {"eth0", "", "10.0.0.1"};
	EXPECT_EQ(base + " The following information is part of the event: eth0; ; 10.0.0.1",
			eventlog_message_text(eventlog_api::classic, r));
}

TEST(EventlogMessage, QueryDescriptionWithDataStrings)
{
	eventlog_record r;

	r.event_id = 7036;
	r.source = "Service Control Manager";
	const std::string base = "The description for Event ID:7036 in Source:'Service Control Manager' cannot be "
			"found. Either the component that raises this event is not installed on your local computer or the "
			"installation is corrupted. You can install or repair the component on the local computer. If the "
			"event originated on another computer, the display information had to be saved with the event.";

	EXPECT_EQ(base, eventlog_message_text(eventlog_api::query, r));

	// Data of another type adds nothing, nor does an empty array.
	r.strings = {"x"};
	// The data type still has its initial value here, so strings alone do not extend the
	// description.
	EXPECT_EQ(base, eventlog_message_text(eventlog_api::query, r));
	r.data = eventlog_data::array;
	r.strings.clear();
	EXPECT_EQ(base, eventlog_message_text(eventlog_api::query, r));

	// Empty elements of an array are left out.
	r.strings = {"Spooler", "", "running"};
	EXPECT_EQ(base + " The following information was included with the event: Spooler; running",
			eventlog_message_text(eventlog_api::query, r));

	// A single text is joined straight to the description, while the array form starts with a
	// space. The comparison is exact, so the difference matters.
	r.data = eventlog_data::single;
	r.strings = {"one text"};
	EXPECT_EQ(base + "The following information was included with the event: one text",
			eventlog_message_text(eventlog_api::query, r));
}

TEST(EventlogMessage, ClassicArgumentsKeepPlaceholdersBeyondTheStrings)
{
	// The result has 100 entries however many strings there are. An entry without a string holds
	// its own reference, counted from 1: with two strings, index 2 holds %3.
	const std::vector<std::string> args = classic_insert_arguments({"a", "b"});

	ASSERT_EQ(100U, args.size());
	EXPECT_EQ("a", args[0]);
	EXPECT_EQ("b", args[1]);
	EXPECT_EQ("%3", args[2]);
	EXPECT_EQ("%100", args[99]);

	// More than 100 strings: the first hundred.
	EXPECT_EQ("s99", classic_insert_arguments(std::vector<std::string>(120, "s99")).back());
}

TEST(EventlogMessage, ParameterInserts)
{
	const std::map<uint32_t, std::string> table = {{1, "one"}, {12, "twelve"}, {4294967295U, "max"}};
	// An empty result means that the number is unknown, and the reference then stays in the text
	// unchanged, as %%7 does.
	const eventlog_parameter_lookup lookup = [&](uint32_t n) -> std::optional<std::string> {
		auto it = table.find(n);
		return table.end() == it ? std::nullopt : std::optional<std::string>(it->second);
	};
	const struct
	{
		// All digits after the percent signs belong to the number: %%12 looks up 12, not 1
		// followed by a 2, and %%1c stops at the c. The largest 32-bit number is still looked up;
		// a longer one stays as text.
		std::string in, out;
	} cases[] = {
		{"a %%12 b %%1c", "a twelve b onec"},
		// With "%%" present, single-percent references stay.
		{"%%1 and %1", "one and %1"},
		// Without any "%%", "%n" is a reference.
		{"%1 and %12", "one and twelve"},
		{"unknown %%7 stays", "unknown %%7 stays"},
		// A third '%' before the reference makes it literal.
		{"%%%1 x", "%%%1 x"},
		{"%%4294967295", "max"},
		{"%%99999999999", "%%99999999999"},
		{"trailing %", "trailing %"},
		{"%%", "%%"},
		{"", ""},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.out, expand_parameter_inserts(c.in, lookup)) << c.in;
}

TEST(EventlogMessage, MessageFilesAreUsedOnlyByFullPath)
{
	const struct
	{
		const char* path;
		// A full path names the same file whatever the current directory is. C:netmsg.dll depends
		// on the current directory of that drive, and \Windows\msg.dll on the current drive, so
		// neither qualifies.
		bool full;
	} cases[] = {
		{"C:\\Windows\\System32\\netmsg.dll", true},
		{"c:/windows/msg.dll", true},
		{"\\\\server\\share\\msg.dll", true},
		{"netmsg.dll", false},
		{"System32\\netmsg.dll", false},
		{"C:netmsg.dll", false},
		{"\\Windows\\msg.dll", false},
		{"\\\\\\x", false},
		{"", false},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.full, eventlog_is_full_path(c.path)) << c.path;
}

TEST(EventlogMessage, FiletimeToUnix)
{
	EXPECT_EQ(0U, eventlog_filetime_to_unix(116444736000000000ULL));
	// The input counts 100-nanosecond ticks, ten million to a second: 17000000000000000 of them
	// make 1700000000 seconds. The extra 9999999 fall one tick short of another second and are
	// dropped.
	EXPECT_EQ(1700000000U, eventlog_filetime_to_unix(116444736000000000ULL + 17000000000000000ULL + 9999999));
	// A time before 1970 gives 0; a plain unsigned subtraction would wrap to a huge number.
	EXPECT_EQ(0U, eventlog_filetime_to_unix(0));
}
}  // namespace
