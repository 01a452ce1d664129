// Values that the configuration file may leave out and that the agent derives
// from others.
#include "agent_config.h"

#include "orvcommon.h"
#include "orvlog.h"
#include "orvregexp.h"
#include "orvsysinfo.h"

namespace
{
// A host name longer than this is cut when it comes from an item.
constexpr size_t max_hostname_bytes = 128;

void hostname_from_item(agent_config& cfg)
{
	if (!cfg.hostname_item.has_value())
		cfg.hostname_item = "system.hostname";

	orv_metric_result result;
	const std::string* text = nullptr;

	if (SUCCEED == orv_dispatch_item(cfg.hostname_item->c_str(), DISPATCH_LOCAL | DISPATCH_ALIAS, result))
		text = orv_result_get(result, RESULT_STR);

	if (nullptr != text)
	{
		std::string name = *text;

		if (max_hostname_bytes < name.size())
		{
			name.resize(max_hostname_bytes);
			orv_log(LOG_LEVEL_WARNING, "hostname truncated to [%s])", name.c_str());
		}

		cfg.hostname = std::move(name);
	}
	else
		orv_log(LOG_LEVEL_WARNING, "failed to get system hostname from [%s])", cfg.hostname_item->c_str());
}
}  // namespace

void set_agent_defaults(agent_config& cfg)
{
	// Metrics read their settings while they run; they must see cfg's before
	// the host name item is asked for.
	orv_metric_settings_use(&cfg);
	// matches with a log item's pattern, which no item time covers
	regexp_set_time_limit(cfg.timeout);

	if (!cfg.hostname.has_value())
		hostname_from_item(cfg);
	else if (cfg.hostname_item.has_value())
		orv_log(LOG_LEVEL_WARNING, "both Hostname and HostnameItem defined, using [%s]", cfg.hostname->c_str());

	if (cfg.host_metadata.has_value() && cfg.host_metadata_item.has_value())
	{
		orv_log(LOG_LEVEL_WARNING, "both HostMetadata and HostMetadataItem defined, using [%s]",
				cfg.host_metadata->c_str());
	}

	if (!cfg.log_type.has_value())
		cfg.log_type = "file";
}
