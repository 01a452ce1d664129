// The active-checks settings taken from the agent's configuration, and the
// choice of connection security that the list request and the upload share.
#include "active_checks_settings.h"

#include <ctime>

#include "agent_config.h"
#include "orvcomms.h"
#include "orvlog.h"

// Follows the system clock, so it can step backwards when that clock is set;
// value_buffer::shift_times() exists for such steps.
int64_t active_time_now()
{
	return static_cast<int64_t>(std::time(nullptr));
}

// The buffer file pointer stays null here, and the clocks and factories keep their defaults.
active_checks_settings active_settings_from_config(const agent_config& cfg)
{
	active_checks_settings settings;

	// A missing name becomes empty text, while the optional fields below stay absent.
	settings.hostname = cfg.hostname.value_or("");
	settings.host_metadata = cfg.host_metadata;
	settings.host_metadata_item = cfg.host_metadata_item;
	settings.listen_ip = cfg.listen_ip;
	settings.listen_port = cfg.listen_port;
	settings.source_ip = cfg.source_ip;
	settings.timeout = cfg.timeout;
	settings.buffer_size = cfg.buffer_size;
	settings.buffer_send = cfg.buffer_send;
	settings.refresh_active_checks = cfg.refresh_active_checks;
	settings.max_lines_per_second = cfg.max_lines_per_second;
	settings.tls = cfg.tls;

	return settings;
}

// Both users call this before they open a channel, so FAIL means that no connection is tried.
int active_connection_security(const active_checks_settings& settings, orv_tls_client_connection& connection)
{
	if (SUCCEED != orv_tls_client_connection_of(settings.tls, connection))
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		return FAIL;
	}

	return SUCCEED;
}
