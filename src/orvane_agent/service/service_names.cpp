// The names under which the agent's service and its event source appear.
#include "service.h"

#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Each name lives in a field of this many bytes, its terminator included.
constexpr size_t name_field_size = 64;

std::string host_service_name(const std::string& hostname)
{
	std::string name = orv_format("%s [%s]", ORV_DEFAULT_SERVICE_NAME, hostname.c_str());

	if (name_field_size - 1 < name.size())
		name.resize(name_field_size - 1);

	return name;
}
}  // namespace

agent_service_names& agent_service_name_settings()
{
	static agent_service_names names;
	return names;
}

void set_service_names_for_host(const std::string& hostname)
{
	agent_service_names& names = agent_service_name_settings();

	names.service_name = host_service_name(hostname);
	names.event_source = host_service_name(hostname);
	orv_log_set_event_source(names.event_source.c_str());
}
