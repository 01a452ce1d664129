// The active-checks settings taken from the agent's configuration, and the
// choice of connection security that the list request and the upload share.
#include "active_checks_settings.h"

#include <ctime>

#include "agent_config.h"
#include "orvcomms.h"
#include "orvlog.h"

int64_t active_time_now()
{
	return static_cast<int64_t>(std::time(nullptr));
}

active_checks_settings active_settings_from_config(const agent_config& cfg)
{
	active_checks_settings settings;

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
	settings.tls_connect = cfg.tls_connect;
	settings.tls_psk_identity = cfg.tls_psk_identity;
	settings.tls_server_cert_issuer = cfg.tls_server_cert_issuer;
	settings.tls_server_cert_subject = cfg.tls_server_cert_subject;

	return settings;
}

int active_connection_security(const active_checks_settings& settings, int& kind, const char*& arg1,
		const char*& arg2)
{
	const std::string mode = settings.tls_connect.value_or("unencrypted");

	arg1 = nullptr;
	arg2 = nullptr;

	if ("unencrypted" == mode)
	{
		kind = ORV_CONNECTION_UNENCRYPTED;
	}
	else if ("psk" == mode)
	{
		kind = ORV_CONNECTION_PSK;
		arg1 = settings.tls_psk_identity ? settings.tls_psk_identity->c_str() : nullptr;
	}
	else if ("cert" == mode)
	{
		kind = ORV_CONNECTION_CERT;
		arg1 = settings.tls_server_cert_issuer ? settings.tls_server_cert_issuer->c_str() : nullptr;
		arg2 = settings.tls_server_cert_subject ? settings.tls_server_cert_subject->c_str() : nullptr;
	}
	else
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		return FAIL;
	}

	return SUCCEED;
}
