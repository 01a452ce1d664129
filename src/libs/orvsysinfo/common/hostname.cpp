// system.hostname[<type>]: the computer name ("netbios", the default) or the
// socket library's host name ("host").
#include "hostname.h"

#include <cstring>

namespace
{

// Decides which of two names answers system.hostname and offers the item as a metric row. The row
// carries the handler, which accepts at most one parameter and leaves both the result and the
// return code to the platform function it picks.
int system_hostname(const orv_item_request& request, orv_metric_result& result)
{
	if (request.param_count() > 1)
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	const char* type = orv_item_param(request, 0);

	// The default test comes first because type is null when the parameter is absent, and strcmp
	// must not see that.
	if (orv_item_param_is_default(request, 0) || std::strcmp(type, "netbios") == 0)
		return orv_hostname_computer(result);

	if (std::strcmp(type, "host") == 0)
		return orv_hostname_host(result);

	orv_result_set_msg(result, "Invalid first parameter.");
	return METRIC_FAIL;
}

// Without METRIC_FLAG_PARAMS the dispatcher would refuse a request that names a type before the
// handler ran.
constexpr orv_metric_row hostname_row{"system.hostname", METRIC_FLAG_PARAMS, system_hostname, nullptr};

}  // namespace

const orv_metric_row& orv_hostname_metric_row()
{
	return hostname_row;
}
