// The client and server handshakes.
#include "tls_session.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/ssl_ciphersuites.h>

#include <cstring>

#include "orvlog.h"

namespace
{

// These two names label the log lines of the helpers below, so a message shows which entry point a
// shared helper was working for.
constexpr const char* connect_name = "orv_tls_connect";
constexpr const char* accept_name = "orv_tls_accept";

const char* text_or_empty(const char* text)
{
	return nullptr == text ? "" : text;
}

void log_established(const char* function, const tls_session& session)
{
	orv_log(LOG_LEVEL_DEBUG, "End of %s():SUCCEED (established %s %s)", function,
			mbedtls_ssl_get_version(&session.ssl), mbedtls_ssl_get_ciphersuite(&session.ssl));
}

// The library keeps the identity as bytes with a length and no terminating NUL, so the print is
// bounded by that length.
void log_psk_identity(const char* function, const tls_session& session)
{
	orv_log(LOG_LEVEL_DEBUG, "%s() PSK identity: \"%.*s\"", function,
			static_cast<int>(session.conf.psk_identity_len),
			reinterpret_cast<const char*>(session.conf.psk_identity));
}

// Logs the closing line of a failed handshake and returns FAIL, so an entry point can log and
// leave in one statement.
int fail(const char* function, const std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s error:'%s'", function, orv_result_text(FAIL), error.c_str());

	return FAIL;
}

// The library stores pointers to the certificate and key instead of copying them, so the
// credentials must stay alive as long as the session's configuration is in use.
int conf_own_cert(tls_session& session, tls_credentials& c, std::string& error)
{
	int ret = mbedtls_ssl_conf_own_cert(&session.conf, &c.cert, &c.key);

	if (0 != ret)
	{
		error = "mbedtls_ssl_conf_own_cert(): " + tls_error_text(ret);
		return FAIL;
	}

	return SUCCEED;
}

// The library copies both the key and the identity into the configuration, so the caller may wipe
// its own buffer as soon as this returns.
int conf_psk(tls_session& session, const unsigned char* psk, size_t psk_length, const std::string& identity,
		std::string& error)
{
	int ret = mbedtls_ssl_conf_psk(&session.conf, psk, psk_length,
			reinterpret_cast<const unsigned char*>(identity.data()), identity.size());

	if (0 != ret)
	{
		error = "mbedtls_ssl_conf_psk(): " + tls_error_text(ret);
		return FAIL;
	}

	return SUCCEED;
}

// The PSK kind's configuration: a PSK given as hexadecimal text with its
// identity, or the thread's loaded PSK and identity.
int client_psk(tls_session& session, tls_credentials& c, const char* identity, const char* psk_hex,
		std::string& error)
{
	// Without a hexadecimal PSK the identity argument is ignored too: the loaded key is paired
	// with the loaded identity.
	if (nullptr == psk_hex)
		return conf_psk(session, c.psk, c.psk_length, c.psk_identity, error);

	unsigned char psk[TLS_PSK_FILE_MAX_BYTES];
	size_t psk_length;
	int ret = FAIL;

	if (SUCCEED != tls_hex_to_bytes(psk_hex, std::strlen(psk_hex), psk, sizeof(psk), psk_length))
		error = "invalid PSK";
	else
		ret = conf_psk(session, psk, psk_length, text_or_empty(identity), error);

	// Reached on success and on failure alike, so no key bytes, not even those of a half-converted
	// text, stay on the stack.
	mbedtls_platform_zeroize(psk, sizeof(psk));

	return ret;
}

bool is_psk_exchange(mbedtls_key_exchange_type_t exchange)
{
	return MBEDTLS_KEY_EXCHANGE_PSK == exchange || MBEDTLS_KEY_EXCHANGE_DHE_PSK == exchange ||
			MBEDTLS_KEY_EXCHANGE_RSA_PSK == exchange || MBEDTLS_KEY_EXCHANGE_ECDHE_PSK == exchange;
}

// Works in a fixed order: check that the thread has suites for the kind, set up the session, add
// credentials, run the handshake, then look at the peer. Each failure leaves the connection's kind
// and TLS context unset here, because the caller assigns them after SUCCEED.
int connect_session(orv_connection& s, tls_session& session, int kind, const char* arg1, const char* arg2,
		std::string& error)
{
	tls_thread_state* state = tls_state();

	if (ORV_CONNECTION_CERT == kind)
	{
		orv_log(LOG_LEVEL_DEBUG, "In %s(): issuer:\"%s\" subject:\"%s\"", connect_name, text_or_empty(arg1),
				text_or_empty(arg2));

		// An empty suite list stands for credentials that were not loaded. The null test also
		// guards the dereference of state in the setup call further down.
		if (nullptr == state || state->cert_suites.empty())
		{
			error = "cannot connect with TLS and certificate: no valid certificate loaded";
			return FAIL;
		}
	}
	else if (ORV_CONNECTION_PSK == kind)
	{
		orv_log(LOG_LEVEL_DEBUG, "In %s(): psk_identity:\"%s\"", connect_name, text_or_empty(arg1));

		// This holds even when the caller passes its own PSK in arg2, since the suite list comes
		// from the thread's state.
		if (nullptr == state || state->psk_suites.empty())
		{
			error = "cannot connect with TLS and PSK: no valid PSK loaded";
			return FAIL;
		}
	}
	else
	{
		error = "invalid connection parameters";
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		return FAIL;
	}

	if (SUCCEED != tls_session_setup(session, s, *state, MBEDTLS_SSL_IS_CLIENT, error))
		return FAIL;

	tls_credentials& c = *state->credentials;

	if (ORV_CONNECTION_CERT == kind)
	{
		mbedtls_ssl_conf_authmode(&session.conf, MBEDTLS_SSL_VERIFY_REQUIRED);
		tls_session_suites(session, state->cert_suites);
		// A null revocation list means that the chain is verified without a revocation check.
		mbedtls_ssl_conf_ca_chain(&session.conf, &c.ca, c.crl_loaded ? &c.crl : nullptr);

		if (SUCCEED != conf_own_cert(session, c, error))
			return FAIL;
	}
	else
	{
		tls_session_suites(session, state->psk_suites);

		if (SUCCEED != client_psk(session, c, arg1, arg2, error))
			return FAIL;
	}

	if (SUCCEED != tls_handshake(session, s, error))
		return FAIL;

	if (ORV_CONNECTION_CERT == kind)
	{
		// Logged ahead of the name check, so a peer that is then refused still shows its names in
		// the debug log.
		tls_log_peer_certificate(session.ssl, connect_name);

		if (SUCCEED != tls_check_peer_required_names(session.ssl, arg1, arg2, error))
		{
			// The handshake has already completed at this point, so the peer is told that the
			// session ends before it is dropped.
			tls_close_notify(session, s);
			return FAIL;
		}
	}
	else
		log_psk_identity(connect_name, session);

	return SUCCEED;
}

int accept_session(orv_connection& s, tls_session& session, unsigned accept_set, std::string& error)
{
	tls_thread_state* state = tls_state();

	if (nullptr == state)
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		error = "TLS is not initialized in this thread";
		return FAIL;
	}

	if (SUCCEED != tls_session_setup(session, s, *state, MBEDTLS_SSL_IS_SERVER, error))
		return FAIL;

	tls_credentials& c = *state->credentials;
	// The accept set is a bit mask, so both kinds can be allowed at once and the client's offer
	// then decides between them.
	const bool cert_allowed = 0 != (accept_set & ORV_CONNECTION_CERT);
	const bool psk_allowed = 0 != (accept_set & ORV_CONNECTION_PSK);

	if (cert_allowed)
	{
		// On the server side this makes a client certificate compulsory for certificate suites;
		// PSK suites do not request one.
		mbedtls_ssl_conf_authmode(&session.conf, MBEDTLS_SSL_VERIFY_REQUIRED);

		if (c.ca_loaded)
			mbedtls_ssl_conf_ca_chain(&session.conf, &c.ca, c.crl_loaded ? &c.crl : nullptr);

		if (c.cert_loaded && SUCCEED != conf_own_cert(session, c, error))
			return FAIL;
	}

	// The agent knows one PSK and one identity; a client that offers another
	// identity is refused by the library.
	if (psk_allowed && 0 != (tls_configured_program() & ORV_PROGRAM_AGENT) && c.psk_loaded &&
			SUCCEED != conf_psk(session, c.psk, c.psk_length, c.psk_identity, error))
	{
		return FAIL;
	}

	// A server without its own certificate cannot complete a certificate key exchange. With both
	// kinds allowed and no certificate loaded, the list therefore shrinks to the PSK suites.
	if (cert_allowed && psk_allowed)
		tls_session_suites(session, c.cert_loaded ? state->cert_psk_suites : state->psk_suites);
	else if (cert_allowed && c.cert_loaded)
		tls_session_suites(session, state->cert_suites);
	else if (psk_allowed)
		tls_session_suites(session, state->psk_suites);

	if (SUCCEED != tls_handshake(session, s, error))
		return FAIL;

	const mbedtls_ssl_ciphersuite_t* suite =
			mbedtls_ssl_ciphersuite_from_string(mbedtls_ssl_get_ciphersuite(&session.ssl));

	// The kind follows from the suite that was negotiated, not from what was allowed. For example,
	// an accept set with both bits and an ECDHE_PSK suite gives ORV_CONNECTION_PSK.
	if (nullptr != suite && is_psk_exchange(suite->key_exchange))
	{
		s.connection_kind = ORV_CONNECTION_PSK;
		log_psk_identity(accept_name, session);
	}
	else
	{
		s.connection_kind = ORV_CONNECTION_CERT;
		tls_log_peer_certificate(session.ssl, accept_name);
	}

	return SUCCEED;
}

}  // namespace

int orv_tls_connect(orv_connection& s, int kind, const char* arg1, const char* arg2, std::string& error)
{
	// Allocated on the heap because the library's contexts refer to one another by address:
	// handing over the pointer later leaves the session object where it is. On failure the pointer
	// destroys the session on return.
	auto session = std::make_unique<tls_session>();

	if (SUCCEED != connect_session(s, *session, kind, arg1, arg2, error))
		return fail(connect_name, error);

	s.connection_kind = kind;
	log_established(connect_name, *session);
	// Must come after the log call, since the move leaves the local pointer empty.
	s.tls_context = std::move(session);

	return SUCCEED;
}

int orv_tls_accept(orv_connection& s, unsigned accept_set, std::string& error)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s()", accept_name);

	auto session = std::make_unique<tls_session>();

	// On success the connection kind has already been set from the negotiated suite, so only the
	// session remains to be handed over.
	if (SUCCEED != accept_session(s, *session, accept_set, error))
		return fail(accept_name, error);

	log_established(accept_name, *session);
	s.tls_context = std::move(session);

	return SUCCEED;
}
