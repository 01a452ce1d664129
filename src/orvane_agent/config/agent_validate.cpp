// The checks that stop a bad configuration before anything starts.
#include "agent_config.h"
#include "agent_exit.h"

#include <cstdlib>

#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"

namespace
{
// The longest host metadata accepted, in UTF-8 characters.
constexpr size_t max_host_metadata_chars = 255;
}  // namespace

std::vector<std::string> agent_config_errors(const agent_config& cfg)
{
	std::vector<std::string> errors;

	if (!cfg.server.has_value() && 0 != cfg.start_agents)
		errors.emplace_back("StartAgents is not 0, parameter Server must be defined");

	if (!cfg.hostname.has_value())
		errors.emplace_back("\"Hostname\" configuration parameter is not defined");
	else if (std::string reason; SUCCEED != orv_validate_host_name(cfg.hostname->c_str(), reason))
	{
		errors.push_back(orv_format("invalid \"Hostname\" configuration parameter: '%s': %s", cfg.hostname->c_str(),
				reason.c_str()));
	}

	if (cfg.host_metadata.has_value() && max_host_metadata_chars < orv_utf8_count(*cfg.host_metadata))
	{
		errors.push_back(orv_format("the value of \"HostMetadata\" configuration parameter cannot be longer than %d"
				" characters", static_cast<int>(max_host_metadata_chars)));
	}

	if (cfg.active_servers.empty() && 0 == cfg.start_agents)
		errors.emplace_back("either active or passive checks must be enabled");

	if (cfg.source_ip.has_value() && SUCCEED != orv_is_ip_address(cfg.source_ip->c_str()))
		errors.push_back(orv_format("invalid \"SourceIP\" configuration parameter: '%s'", cfg.source_ip->c_str()));

	return errors;
}

void validate_agent_config(const agent_config& cfg, const agent_task& task)
{
	bool failed = false;

	for (const std::string& error : agent_config_errors(cfg))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		failed = true;
	}

	if (SUCCEED != orv_check_log_settings(cfg.log_type.has_value() ? cfg.log_type->c_str() : nullptr,
			cfg.log_file.has_value() ? cfg.log_file->c_str() : nullptr,
			0 != (task.flags & AGENT_FLAG_FOREGROUND), AGENT_TASK_RUN == task.task))
	{
		failed = true;
	}

	if (failed)
		agent_exit_failure();

	// The TLS settings: the outgoing rules hold with an active-checks server,
	// the incoming ones when the agent listens. An error ends the agent.
	if (std::string error;
			SUCCEED != orv_tls_check_config(cfg.tls, {ORV_PROGRAM_AGENT, !cfg.active_servers.empty(), 0 != cfg.start_agents},
					error))
	{
		agent_exit_critical(error);
	}
	orv_tls_library_init();
}
