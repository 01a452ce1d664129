// How the sender's connections are made, from the TLS settings.
#include "sender_tls.h"

#include "orvcomms.h"
#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"

// Turns the TLS settings into the connection kind and two arguments that the target carries to
// each exchange. The settings are checked first, because the connect kind is then read back from
// the TLS code's own state. For an encrypted kind, the library and then the calling thread are
// initialised before the target is changed to it.
int prepare_sender_connection(const sender_settings& settings, sender_target& target)
{
	orv_tls_settings tls;

	tls.connect = settings.tls_connect;
	tls.ca_file = settings.tls_ca_file;
	tls.crl_file = settings.tls_crl_file;
	tls.server_cert_issuer = settings.tls_server_cert_issuer;
	tls.server_cert_subject = settings.tls_server_cert_subject;
	tls.cert_file = settings.tls_cert_file;
	tls.key_file = settings.tls_key_file;
	tls.psk_identity = settings.tls_psk_identity;
	tls.psk_file = settings.tls_psk_file;

	// Set first, so that each early return leaves an unencrypted target without arguments.
	target.connection_kind = ORV_CONNECTION_UNENCRYPTED;
	target.tls_arg1.clear();
	target.tls_arg2.clear();

	std::string error;

	// These test presence, not content: a setting given as an empty string still triggers the
	// check.
	if ((tls.connect || tls.ca_file || tls.crl_file || tls.server_cert_issuer || tls.server_cert_subject ||
			tls.cert_file || tls.key_file || tls.psk_identity || tls.psk_file) &&
			SUCCEED != orv_tls_check_config(tls, {ORV_PROGRAM_SENDER, false, false}, error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		return FAIL;
	}

	const int kind = orv_tls_connect_kind();

	if (ORV_CONNECTION_UNENCRYPTED == kind)
		return SUCCEED;

	orv_tls_library_init();

	if (SUCCEED != orv_tls_init_thread(error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		return FAIL;
	}

	if (std::string warning = orv_tls_unchecked_peer_warning(); !warning.empty())
		orv_log(LOG_LEVEL_WARNING, "%s", warning.c_str());

	target.connection_kind = kind;

	if (ORV_CONNECTION_PSK == kind)
	{
		// The dereference needs an identity to be present whenever the kind is PSK.
		target.tls_arg1 = *settings.tls_psk_identity;
	}
	else
	{
		target.tls_arg1 = settings.tls_server_cert_issuer.value_or("");
		target.tls_arg2 = settings.tls_server_cert_subject.value_or("");
	}

	return SUCCEED;
}
