/*
 * Pins down how log settings are read: the text of a type is mapped to its constant, and a type,
 * file name and start mode are checked together. Both tests walk a table of rows. The second also
 * captures standard error, so a refused row must return FAIL and print its exact message, while an
 * accepted one prints nothing.
 */
#include "log_test_util.h"

TEST(LogSettings, TypeFromText)
{
	struct row
	{
		const char* text;
		int type;
	};
	// Matching is exact: other letter case or a trailing space yields the undefined type, as do
	// empty and null text.
	const row rows[] = {
			{"system", LOG_TYPE_SYSTEM},
			{"file", LOG_TYPE_FILE},
			{"console", LOG_TYPE_CONSOLE},
			{"System", LOG_TYPE_UNDEFINED},
			{"FILE", LOG_TYPE_UNDEFINED},
			{"console ", LOG_TYPE_UNDEFINED},
			{"", LOG_TYPE_UNDEFINED},
			{nullptr, LOG_TYPE_UNDEFINED},
	};

	for (const row& r : rows)
		EXPECT_EQ(r.type, orv_log_type_from_text(r.text)) << (nullptr != r.text ? r.text : "(null)");
}

TEST(LogSettings, ChecksAndTheirCriticalMessages)
{
	struct row
	{
		const char* type;
		const char* file;
		bool foreground;
		bool run;
		const char* message;  // nullptr: the check passes
	};
	const char* console_message =
			"\"LogType\" \"console\" parameter can only be used with the -f (--foreground) command line option";
	const char* file_message = "\"LogType\" \"file\" parameter requires \"LogFile\" parameter to be set";
	// The console type is refused for a background run, yet passes when either foreground is set
	// or run is not.
	const row rows[] = {
			{"System", nullptr, false, true, "invalid \"LogType\" configuration parameter: 'System'"},
			{"", "/x.log", true, false, "invalid \"LogType\" configuration parameter: ''"},
			{"console", nullptr, false, true, console_message},
			{"console", nullptr, true, true, nullptr},
			{"console", nullptr, false, false, nullptr},
			{"file", nullptr, true, true, file_message},
			{"file", "", false, false, file_message},
			{"file", "agent.log", false, true, nullptr},
			{"system", nullptr, false, true, nullptr},
	};

	std::string log_error;  // the undefined destination cannot fail

	// With the undefined destination, messages go to standard error, where the capture below finds
	// them.
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);

	for (const row& r : rows)
	{
		int result = SUCCEED;
		std::string captured =
				capture_stderr([&]() { result = orv_check_log_settings(r.type, r.file, r.foreground, r.run); });

		SCOPED_TRACE(std::string(r.type) + " foreground " + std::to_string(r.foreground) + " run " +
				std::to_string(r.run));
		EXPECT_EQ(nullptr != r.message ? FAIL : SUCCEED, result);
		EXPECT_EQ(nullptr != r.message ? stderr_line(std::string("ERROR: ") + r.message) : "", captured);
	}
}
