#include "log_test_util.h"

// Must stay the first test of the program that touches the level: the
// configured level before any open is warning.
TEST(LogLevel, WarningIsConfiguredBeforeTheLogIsOpened)
{
	EXPECT_EQ(SUCCEED, orv_log_check_level(LOG_LEVEL_WARNING));
	EXPECT_EQ(FAIL, orv_log_check_level(LOG_LEVEL_DEBUG));
}

TEST(LogLevel, LevelRule)
{
	struct row
	{
		int configured;
		int level;
		int expected;
	};
	const row rows[] = {
			{0, LOG_LEVEL_INFORMATION, SUCCEED},
			{0, LOG_LEVEL_CRIT, FAIL},
			{0, LOG_LEVEL_EMPTY, FAIL},
			{1, LOG_LEVEL_CRIT, SUCCEED},
			{1, LOG_LEVEL_ERR, FAIL},
			{3, LOG_LEVEL_ERR, SUCCEED},
			{3, LOG_LEVEL_WARNING, SUCCEED},
			{3, LOG_LEVEL_DEBUG, FAIL},
			{4, LOG_LEVEL_DEBUG, SUCCEED},
			{4, LOG_LEVEL_TRACE, FAIL},
			{5, LOG_LEVEL_TRACE, SUCCEED},
			{5, LOG_LEVEL_EMPTY, FAIL},
			{5, LOG_LEVEL_INFORMATION, SUCCEED},
	};

	std::string log_error;  // the undefined destination cannot fail

	for (const row& r : rows)
	{
		orv_log_open(LOG_TYPE_UNDEFINED, r.configured, nullptr, 0, log_error);
		EXPECT_EQ(r.expected, orv_log_check_level(r.level)) << "configured " << r.configured << " level " << r.level;
	}

	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);
}

TEST(LogLevel, BeforeOpenMessagesGoToStandardErrorWithTheLevelPrefix)
{
	struct row
	{
		int level;
		const char* line;  // nullptr: nothing is written
	};
	const row rows[] = {
			{LOG_LEVEL_CRIT, "ERROR: m 1"},
			{LOG_LEVEL_ERR, "Error: m 1"},
			{LOG_LEVEL_WARNING, "Warning: m 1"},
			{LOG_LEVEL_DEBUG, "DEBUG: m 1"},
			{LOG_LEVEL_TRACE, "TRACE: m 1"},
			{LOG_LEVEL_INFORMATION, "m 1"},
			{LOG_LEVEL_EMPTY, nullptr},
	};

	std::string log_error;  // the undefined destination cannot fail

	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_TRACE, nullptr, 0, log_error);

	for (const row& r : rows)
	{
		std::string captured = capture_stderr([&]() { orv_log(r.level, "m %d", 1); });

		EXPECT_EQ(nullptr != r.line ? stderr_line(r.line) : "", captured) << "level " << r.level;
	}

	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);
}

TEST(LogLevel, LongMessagesAreCutTo65535Bytes)
{
	std::string message(70000, 'x');
	message[65534] = 'y';

	std::string captured = capture_stderr([&]() { orv_log(LOG_LEVEL_INFORMATION, "%s", message.c_str()); });

	EXPECT_EQ(stderr_line(message.substr(0, 65535)), captured);
}

// The foundation's own lines reach the log without the program asking.
TEST(LogLevel, FoundationLinesGoThroughTheLog)
{
	std::string log_error;  // the undefined destination cannot fail

	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_DEBUG, nullptr, 0, log_error);
	const std::string captured = capture_stderr([]() { EXPECT_EQ(SUCCEED, is_ip4("127.0.0.1")); });
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);

	EXPECT_EQ(stderr_line("DEBUG: In is_ip4() ip:'127.0.0.1'") + stderr_line("DEBUG: End of is_ip4():SUCCEED"),
			captured);
}

// The platform layer's own lines reach the log the same way, at their level.
TEST(LogLevel, PlatformLinesGoThroughTheLog)
{
	void* slot = nullptr;
	const orv_symbol_entry table[] = {{"orv_missing_module", "orv_missing_symbol", &slot}};
	std::string log_error;  // the undefined destination cannot fail

	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_DEBUG, nullptr, 0, log_error);
	const std::string captured = capture_stderr([&]() { orv_symbols_import(table); });
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);

	EXPECT_EQ(stderr_line("DEBUG: unable to get handle to orv_missing_module"), captured);
	EXPECT_EQ(nullptr, slot);
}
