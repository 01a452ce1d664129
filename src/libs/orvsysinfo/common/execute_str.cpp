// Command output as an item's text value.
#include "execute_str.h"

#include "orvexec.h"
#include "orvlog.h"

int EXECUTE_STR(const char* command, orv_metric_result& result)
{
	result = orv_metric_result();

	std::string output, error;

	if (SUCCEED != orv_execute_capture(command, &output, error, orv_metric_settings().timeout))
	{
		if (ORV_EXECUTE_ERROR_MAX <= error.size())
			error.resize(ORV_EXECUTE_ERROR_MAX - 1);

		orv_result_set_msg(result, error);
		return METRIC_FAIL;
	}

	// Item values are texts: whatever follows a NUL byte in the output is not
	// part of the value.
	if (size_t nul = output.find('\0'); std::string::npos != nul)
		output.resize(nul);

	orv_strip_right(output, " \t\r\n");

	orv_log(LOG_LEVEL_DEBUG, "%s() command:'%s' len:%llu cmd_result:'%.20s'", "EXECUTE_STR", command,
			static_cast<unsigned long long>(output.size()), output.c_str());

	orv_result_set_text(result, output);
	return METRIC_OK;
}
