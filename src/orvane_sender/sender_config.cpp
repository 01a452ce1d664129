// The sender's settings from the agent's configuration file.
#include "sender_config.h"

#include "orvcommon.h"
#include "orvcomms.h"
#include "orvconf.h"
#include "orvlog.h"

namespace
{
// Merges the agent's configuration file into settings that the command line has already filled, so
// that an option wins over the file. The reading function points a parameter table at a local set
// of optional strings, has the file parser fill them, and then copies each one into a setting that
// is still unset. The table holds pointers into that set, so the set must live until the file has
// been read.
void fill(std::string& setting, const std::optional<std::string>& value)
{
	// An empty string counts as not given here, so an option with an empty value is replaced by
	// the file's value.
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
	fill(settings.tls_connect, values.tls_connect);
	fill(settings.tls_ca_file, values.tls_ca_file);
	fill(settings.tls_crl_file, values.tls_crl_file);
	fill(settings.tls_server_cert_issuer, values.tls_server_cert_issuer);
	fill(settings.tls_server_cert_subject, values.tls_server_cert_subject);
	fill(settings.tls_cert_file, values.tls_cert_file);
	fill(settings.tls_key_file, values.tls_key_file);
	fill(settings.tls_psk_identity, values.tls_psk_identity);
	fill(settings.tls_psk_file, values.tls_psk_file);

	// When the server is already known, config_port is left alone too, so the file's port is not
	// combined with another server.
	if (!settings.server.empty() || !values.server_active.has_value() || values.server_active->empty())
		return SUCCEED;

	// Only the first entry of the list is used.
	const std::string first = values.server_active->substr(0, values.server_active->find(','));

	// Default port 0 stands for "no port named", which choose_sender_port passes over. "a:10055,b"
	// gives server a and config_port 10055; "a,b" gives server a and config_port 0.
	if (SUCCEED != parse_active_server_address(first.c_str(), 0, settings.server, settings.config_port))
	{
		orv_print_stderr("error parsing \"ServerActive\" option: address \"%s\" is invalid", first.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// A row pairs a parameter name with the member that receives it. All are optional (PARM_OPT), so a
// parameter missing from the file is no error.
std::vector<cfg_parameter> sender_parameter_table(sender_config_values& values)
{
	return {
		{"SourceIP", &values.source_ip, TYPE_STRING, PARM_OPT, 0, 0},
		{"ServerActive", &values.server_active, TYPE_STRING_LIST, PARM_OPT, 0, 0},
		{"Hostname", &values.hostname, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSConnect", &values.tls_connect, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSCAFile", &values.tls_ca_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSCRLFile", &values.tls_crl_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSServerCertIssuer", &values.tls_server_cert_issuer, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSServerCertSubject", &values.tls_server_cert_subject, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSCertFile", &values.tls_cert_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSKeyFile", &values.tls_key_file, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSPSKIdentity", &values.tls_psk_identity, TYPE_STRING, PARM_OPT, 0, 0},
		{"TLSPSKFile", &values.tls_psk_file, TYPE_STRING, PARM_OPT, 0, 0},
	};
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
