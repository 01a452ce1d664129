// Names of result codes and program kinds, and the text of an impossible
// internal state.
#include "orvcommon.h"

const char* orv_result_text(int result)
{
	switch (result)
	{
		case SUCCEED:
			return "SUCCEED";
		case FAIL:
			return "FAIL";
		case NOTSUPPORTED:
			return "NOTSUPPORTED";
		case NETWORK_ERROR:
			return "NETWORK_ERROR";
		case TIMEOUT_ERROR:
			return "TIMEOUT_ERROR";
		case AGENT_ERROR:
			return "AGENT_ERROR";
		case GATEWAY_ERROR:
			return "GATEWAY_ERROR";
		case CONFIG_ERROR:
			return "CONFIG_ERROR";
		default:
			return "unknown";
	}
}

std::string orv_internal_error_text(const char* file, int line)
{
	return orv_format("ERROR [file:%s,line:%d] Something impossible has just happened.", file, line);
}
