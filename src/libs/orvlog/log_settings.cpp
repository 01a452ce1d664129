// Log type names and the checks of the log configuration parameters.
#include "orvlog.h"

#include "orvcommon.h"

#include <cstring>

int orv_log_type_from_text(const char* text)
{
	if (nullptr == text)
		return LOG_TYPE_UNDEFINED;

	if (0 == std::strcmp(text, "system"))
		return LOG_TYPE_SYSTEM;

	if (0 == std::strcmp(text, "file"))
		return LOG_TYPE_FILE;

	if (0 == std::strcmp(text, "console"))
		return LOG_TYPE_CONSOLE;

	return LOG_TYPE_UNDEFINED;
}

int orv_check_log_settings(const char* log_type, const char* log_file, bool foreground, bool task_is_run)
{
	switch (orv_log_type_from_text(log_type))
	{
		case LOG_TYPE_UNDEFINED:
			orv_log(LOG_LEVEL_CRIT, "invalid \"LogType\" configuration parameter: '%s'",
					nullptr != log_type ? log_type : "");
			return FAIL;
		case LOG_TYPE_CONSOLE:
			// Without a console window the output would go nowhere; one-shot
			// tasks run in the user's console anyway.
			if (!foreground && task_is_run)
			{
				orv_log(LOG_LEVEL_CRIT, "\"LogType\" \"console\" parameter can only be used with the"
						" -f (--foreground) command line option");
				return FAIL;
			}
			return SUCCEED;
		case LOG_TYPE_FILE:
			if (nullptr == log_file || '\0' == *log_file)
			{
				orv_log(LOG_LEVEL_CRIT, "\"LogType\" \"file\" parameter requires \"LogFile\" parameter to be set");
				return FAIL;
			}
			return SUCCEED;
		default:
			return SUCCEED;
	}
}
