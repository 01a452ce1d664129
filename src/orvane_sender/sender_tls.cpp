// How the sender's connections are made, from the TLS settings.
#include "sender_tls.h"

#include "orvcomms.h"
#include "orvcommon.h"
#include "orvlog.h"

int prepare_sender_connection(const sender_settings& settings, sender_target& target)
{
	const std::string& kind = settings.tls_connect;

	target.tls_arg1.clear();
	target.tls_arg2.clear();

	if (kind.empty() || "unencrypted" == kind)
	{
		target.connection_kind = ORV_CONNECTION_UNENCRYPTED;
	}
	else if ("psk" == kind)
	{
		target.connection_kind = ORV_CONNECTION_PSK;
		target.tls_arg1 = settings.tls_psk_identity;
	}
	else if ("cert" == kind)
	{
		target.connection_kind = ORV_CONNECTION_CERT;
		target.tls_arg1 = settings.tls_server_cert_issuer;
		target.tls_arg2 = settings.tls_server_cert_subject;
	}
	else
	{
		orv_log(LOG_LEVEL_CRIT, "invalid value of \"TLSConnect\" or \"--tls-connect\" parameter");
		return FAIL;
	}

	return SUCCEED;
}
