// Items about the agent itself.
#include "orvsysinfo.h"

#include <array>

#include "orv_version.h"

namespace
{

int agent_hostname(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_str(result, orv_metric_settings().hostname.value_or(""));
	return METRIC_OK;
}

int agent_ping(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_uint(result, 1);
	return METRIC_OK;
}

int agent_version(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_str(result, ORV_PRODUCT_VERSION);
	return METRIC_OK;
}

constexpr std::array agent_rows{
	orv_metric_row{"agent.hostname", 0, agent_hostname, nullptr},
	orv_metric_row{"agent.ping", 0, agent_ping, nullptr},
	orv_metric_row{"agent.version", 0, agent_version, nullptr},
};

}  // namespace

std::span<const orv_metric_row> orv_agent_metric_rows()
{
	// The array has static storage, so the returned span stays valid after the call.
	return agent_rows;
}
