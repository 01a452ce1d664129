// One TLS session attached to a connection: the library's configuration and
// session objects, the common set-up of both directions, the handshake loop,
// and the reads, writes and close notify with the connection's time limit.
#ifndef ORVCRYPTO_TLS_SESSION_H
#define ORVCRYPTO_TLS_SESSION_H

#include "tls_internal.h"

class tls_session final : public orv_tls_context
{
public:
	tls_session();
	~tls_session() override;
	tls_session(const tls_session&) = delete;
	tls_session& operator=(const tls_session&) = delete;

	long long recv(orv_connection& s, char* buffer, size_t size, std::string& error) override;
	long long send(orv_connection& s, const char* data, size_t size, std::string& error) override;
	void shutdown(orv_connection& s) override;

	mbedtls_ssl_config conf;
	mbedtls_ssl_context ssl;
	// What the configuration points at lives as long as the session.
	std::shared_ptr<tls_credentials> credentials;
	std::vector<int> suites;
	bool set_up = false;
	// The connection whose socket carries the records.
	orv_connection* connection = nullptr;
	// The records the library has written since the last flush. A flight of
	// handshake messages, or a record and its alert, leaves in one system
	// call: as several small writes the second would wait for the peer's
	// delayed acknowledgement of the first.
	std::vector<unsigned char> outgoing;
};

// The session of a connection, or null.
const tls_session* tls_session_of(const orv_connection& s);

// The common set-up as client or server (MBEDTLS_SSL_IS_*) with the thread's
// random generator, on the connection's socket.
int tls_session_setup(tls_session& session, orv_connection& s, tls_thread_state& state, int endpoint,
		std::string& error);

// Sends what the library has written and not yet sent: 0, or the library's
// code of the failed send (want-write when the time limit passed).
int tls_flush(tls_session& session);

// Uses a cipher-suite list (kept by the session).
void tls_session_suites(tls_session& session, const std::vector<int>& suites);

// The handshake loop within the connection's time limit.
int tls_handshake(tls_session& session, const orv_connection& s, std::string& error);

// Sends close notify within the time limit; other failures are logged as
// warnings with the peer address.
void tls_close_notify(tls_session& session, const orv_connection& s);

// Decrypted read and encrypted write: byte count (0 when the peer closed the
// session), or FAIL with the reason.
long long orv_tls_recv(orv_connection& s, tls_session& session, char* buffer, size_t size, std::string& error);
long long orv_tls_send(orv_connection& s, tls_session& session, const char* data, size_t size, std::string& error);

// The peer's issuer and subject against the required ones (client side).
int tls_check_peer_required_names(const mbedtls_ssl_context& ssl, const char* issuer, const char* subject,
		std::string& error);
// The peer certificate at debug level.
void tls_log_peer_certificate(const mbedtls_ssl_context& ssl, const char* function);

#endif
