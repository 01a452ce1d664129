// The sender's settings from the agent's configuration file.
#include "sender_config.h"

#include "orvcommon.h"
#include "orvcomms.h"
#include "orvconf.h"
#include "orvcrypto.h"
#include "orvlog.h"

namespace
{
// Merges the agent's configuration file into settings that the command line may already have
// filled. read_sender_config hands the parser a table pointing into a local set of optional values
// and applies them afterwards, so an absent parameter stays distinct from an empty one. Plain
// strings count as unset when empty, TLS settings when they hold no value.
void fill(std::string& setting, const std::optional<std::string>& value)
{
	if (setting.empty() && value.has_value())
		setting = *value;
}

// A TLS setting given as an option, even an empty one, wins.
void fill(std::optional<std::string>& setting, const std::optional<std::string>& value)
{
	if (!setting.has_value() && value.has_value())
		setting = *value;
}
}  // namespace

int apply_sender_config(const sender_config_values& values, sender_settings& settings)
{
	fill(settings.source_ip, values.source_ip);
	fill(settings.host, values.hostname);
	for (const orv_tls_setting_name& row : orv_tls_setting_names())
		fill(settings.tls.*row.member, values.tls.*row.member);

	// A server already set ends the work here: the ServerActive entry is not parsed and
	// config_port keeps its value.
	if (!settings.server.empty() || !values.server_active.has_value() || values.server_active->empty())
		return SUCCEED;

	// Only the first entry of the list is used.
	const std::string first = values.server_active->substr(0, values.server_active->find(','));

	// Port 0 stands for an entry that names none, which choose_sender_port passes over:
	// "alpha:10055,beta" gives alpha and 10055, "alpha" gives 0.
	if (SUCCEED != parse_active_server_address(first.c_str(), 0, settings.server, settings.config_port))
	{
		orv_print_stderr("error parsing \"ServerActive\" option: address \"%s\" is invalid", first.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// The rows hold addresses of members of values, so values must outlive the table and stay in
// place.
std::vector<cfg_parameter> sender_parameter_table(sender_config_values& values)
{
	std::vector<cfg_parameter> table = {
		{"SourceIP", &values.source_ip, TYPE_STRING, PARM_OPT, 0, 0},
		{"ServerActive", &values.server_active, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"Hostname", &values.hostname, TYPE_STRING, PARM_OPT, 0, 0},
	};

	// The TLS settings that the sender also takes as options.
	for (const orv_tls_setting_name& row : orv_tls_setting_names())
	{
		if (row.client_option)
			table.push_back({row.parameter, &(values.tls.*row.member), TYPE_STRING, PARM_OPT, 0, 0});
	}

	return table;
}

int read_sender_config(sender_settings& settings)
{
	sender_config_values values;
	const std::vector<cfg_parameter> table = sender_parameter_table(values);

	if (std::string error;
			SUCCEED != cfg_read_file(settings.config_file.c_str(), table, ORV_CFG_FILE_REQUIRED, ORV_CFG_NOT_STRICT,
					error))
	{
		if (!error.empty())
			orv_print_stderr("%s", error.c_str());
		return FAIL;
	}

	return apply_sender_config(values, settings);
}
