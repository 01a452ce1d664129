// How the sender's connections are made, from the TLS settings.
#include "sender_tls.h"

#include "orvcomms.h"
#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"

// Settles how the target connects: the settings are checked, mapped to a connection kind, and the
// TLS library is prepared before the target takes that kind. The target is reset to unencrypted
// first, so after a FAIL it still says unencrypted and the caller must heed the result.
int prepare_sender_connection(const sender_settings& settings, sender_target& target)
{
	const orv_tls_settings& tls = settings.tls;

	target.connection_kind = ORV_CONNECTION_UNENCRYPTED;
	target.tls_arg1.clear();
	target.tls_arg2.clear();

	std::string error;

	if (tls.any() && SUCCEED != orv_tls_check_config(tls, {ORV_PROGRAM_SENDER, false, false}, error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		return FAIL;
	}

	orv_tls_client_connection connection;

	// Checked settings name a known kind.
	(void)orv_tls_client_connection_of(tls, connection);

	if (ORV_CONNECTION_UNENCRYPTED == connection.kind)
		return SUCCEED;

	orv_tls_library_init();

	if (SUCCEED != orv_tls_init_thread(error))
	{
		orv_log(LOG_LEVEL_CRIT, "%s", error.c_str());
		return FAIL;
	}

	if (std::string warning = orv_tls_unchecked_peer_warning(); !warning.empty())
		orv_log(LOG_LEVEL_WARNING, "%s", warning.c_str());

	target.connection_kind = connection.kind;
	// The target holds strings, so an argument the kind does not use becomes empty text instead of
	// a null pointer.
	target.tls_arg1 = nullptr != connection.arg1 ? connection.arg1 : "";
	target.tls_arg2 = nullptr != connection.arg2 ? connection.arg2 : "";

	return SUCCEED;
}
