// The TLS session of a connection: common set-up, handshake loop, reads,
// writes and close notify, all bounded by the connection's time limit.
#include "tls_session.h"

#include <mbedtls/ecp.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "orvlog.h"

namespace
{

// The library's messages are cut to this many characters in the log.
constexpr size_t debug_text_max = 1023;

void debug_callback(void*, int level, const char* file, int line, const char* message)
{
	char text[debug_text_max + 1];
	size_t length = orv_copy_bounded(text, sizeof(text), message);

	if (0 < length && '\n' == text[length - 1])
		text[length - 1] = '\0';

	orv_log(LOG_LEVEL_TRACE, "PolarSSL debug: level=%d filename=%s lineno=%d \"%s\"", level, file, line, text);
}

// The curves offered and accepted for the key exchange, fastest first. The
// library's own order starts with its largest and slowest curve, and a server
// of this library takes the first curve of the client's list that it knows,
// so between two ends of this product that order meant the slowest exchange.
// x25519 and secp256r1 lead; every other curve the library has follows in
// its own order, so that each peer that could connect before still can.
const mbedtls_ecp_group_id* preferred_curves()
{
	static const std::vector<mbedtls_ecp_group_id> curves = [] {
		std::vector<mbedtls_ecp_group_id> list;

		for (mbedtls_ecp_group_id id : {MBEDTLS_ECP_DP_CURVE25519, MBEDTLS_ECP_DP_SECP256R1})
		{
			if (nullptr != mbedtls_ecp_curve_info_from_grp_id(id))
				list.push_back(id);
		}

		for (const mbedtls_ecp_group_id* id = mbedtls_ecp_grp_id_list(); MBEDTLS_ECP_DP_NONE != *id; id++)
		{
			if (list.end() == std::find(list.begin(), list.end(), *id))
				list.push_back(*id);
		}

		list.push_back(MBEDTLS_ECP_DP_NONE);
		return list;
	}();

	return curves.data();
}

// The time limit of a loop that started at start has passed: the thread's
// timed-out mark is set (by the socket routines or here).
bool time_limit_passed(const orv_connection& s, double start)
{
	if (SUCCEED == orv_timeout_passed())
		return true;

	if (0 != s.time_limit && orv_clock_elapsed_seconds() - start > s.time_limit)
	{
		orv_timeout_set();
		return true;
	}

	return false;
}

// The session's socket calls, in the library's codes; want_code asks for
// another try. A connection's deadline and the socket's time-out end them
// with the thread's timed-out mark set, which ends the session's loop.
int socket_result(long long n, int want_code, int failed_code)
{
	switch (n)
	{
		case ORV_NET_RAW_AGAIN:
			return want_code;
		case ORV_NET_RAW_RESET:
			return MBEDTLS_ERR_NET_CONN_RESET;
		case ORV_NET_RAW_FAILED:
			return failed_code;
		default:
			return static_cast<int>(n);
	}
}

// The library counts bytes in an int.
size_t clamp(size_t size)
{
	return std::min(size, static_cast<size_t>(INT_MAX));
}

int deadline_send(orv_connection& s, const unsigned char* data, size_t size)
{
	return socket_result(orv_net_raw_write(s, data, clamp(size)), MBEDTLS_ERR_SSL_WANT_WRITE,
			MBEDTLS_ERR_NET_SEND_FAILED);
}

int deadline_recv(orv_connection& s, unsigned char* buffer, size_t size)
{
	return socket_result(orv_net_raw_read(s, buffer, clamp(size)), MBEDTLS_ERR_SSL_WANT_READ,
			MBEDTLS_ERR_NET_RECV_FAILED);
}

struct verify_reason
{
	uint32_t bit;
	const char* text;
};

constexpr verify_reason verify_reasons[] = {
	{0x01, "expired"},
	{0x02, "revoked"},
	{0x04, "Common Name mismatch"},
	{0x08, "self-signed or not signed by trusted CA"},
	{0x10, "CRL not signed by trusted CA"},
	{0x20, "CRL expired"},
	{0x40, "certificate missing"},
	{0x80, "verification skipped"},
	{0x100, "other reason"},
	{0x200, "validity starts in future"},
	{0x400, "CRL validity starts in future"},
	{0x800, "actual use does not match keyUsage extension"},
	{0x1000, "actual use does not match extendedKeyUsage extension"},
	{0x2000, "actual use does not match nsCertType extension"},
};

std::string verify_failure_text(uint32_t flags)
{
	std::string text = "invalid peer certificate: ";
	bool first = true;

	for (const verify_reason& reason : verify_reasons)
	{
		if (0 == (flags & reason.bit))
			continue;

		if (!first)
			text += ", ";

		text += reason.text;
		first = false;
	}

	return text;
}

// The library's send routine: the record joins the flight in hand.
int queue_send(void* context, const unsigned char* data, size_t size)
{
	std::vector<unsigned char>& outgoing = static_cast<tls_session*>(context)->outgoing;

	outgoing.insert(outgoing.end(), data, data + size);

	return static_cast<int>(size);
}

// The library's receive routine: the peer answers only what it has been
// sent, so the flight in hand leaves before the wait.
int flush_and_recv(void* context, unsigned char* buffer, size_t size)
{
	tls_session& session = *static_cast<tls_session*>(context);

	if (int ret = tls_flush(session); 0 != ret)
		return MBEDTLS_ERR_SSL_WANT_WRITE == ret ? MBEDTLS_ERR_SSL_WANT_READ : ret;

	return deadline_recv(*session.connection, buffer, size);
}

}  // namespace

int tls_flush(tls_session& session)
{
	std::vector<unsigned char>& outgoing = session.outgoing;
	size_t sent = 0;
	int ret = 0;

	while (sent < outgoing.size())
	{
		int n = deadline_send(*session.connection, outgoing.data() + sent, outgoing.size() - sent);

		if (0 < n)
		{
			sent += static_cast<size_t>(n);
			continue;
		}

		// An interrupted call is tried again; a passed time-out is not.
		if (MBEDTLS_ERR_SSL_WANT_WRITE == n && SUCCEED != orv_timeout_passed())
			continue;

		ret = 0 == n ? MBEDTLS_ERR_NET_SEND_FAILED : n;
		break;
	}

	outgoing.clear();

	return ret;
}

tls_session::tls_session()
{
	mbedtls_ssl_config_init(&conf);
	mbedtls_ssl_init(&ssl);
}

tls_session::~tls_session()
{
	mbedtls_ssl_free(&ssl);
	mbedtls_ssl_config_free(&conf);
}

long long tls_session::recv(orv_connection& s, char* buffer, size_t size, std::string& error)
{
	return orv_tls_recv(s, *this, buffer, size, error);
}

long long tls_session::send(orv_connection& s, const char* data, size_t size, std::string& error)
{
	return orv_tls_send(s, *this, data, size, error);
}

void tls_session::shutdown(orv_connection& s)
{
	tls_close_notify(*this, s);
}

const tls_session* tls_session_of(const orv_connection& s)
{
	return dynamic_cast<const tls_session*>(s.tls_context.get());
}

int tls_session_setup(tls_session& session, orv_connection& s, tls_thread_state& state, int endpoint,
		std::string& error)
{
	int ret;

	if (0 != (ret = mbedtls_ssl_config_defaults(&session.conf, endpoint, MBEDTLS_SSL_TRANSPORT_STREAM,
			MBEDTLS_SSL_PRESET_DEFAULT)))
	{
		error = "mbedtls_ssl_config_defaults(): " + tls_error_text(ret);
		return FAIL;
	}

	if (0 != (ret = mbedtls_ssl_setup(&session.ssl, &session.conf)))
	{
		error = "mbedtls_ssl_setup(): " + tls_error_text(ret);
		return FAIL;
	}

	session.set_up = true;
	session.credentials = state.credentials;

	mbedtls_ssl_conf_rng(&session.conf, mbedtls_ctr_drbg_random, &state.ctr_drbg);
	mbedtls_ssl_conf_session_tickets(&session.conf, MBEDTLS_SSL_SESSION_TICKETS_DISABLED);
	mbedtls_ssl_conf_curves(&session.conf, preferred_curves());

	if (SUCCEED == orv_log_check_level(LOG_LEVEL_TRACE))
		mbedtls_ssl_conf_dbg(&session.conf, debug_callback, nullptr);

	// Each flight leaves in one write (queue_send, tls_flush); a message
	// longer than one record, and the close notify after an answer, are
	// still writes in a row, which must not wait for an acknowledgement.
	session.connection = &s;
	orv_net_send_at_once(s);
	mbedtls_ssl_set_bio(&session.ssl, &session, queue_send, flush_and_recv, nullptr);
	mbedtls_ssl_conf_min_version(&session.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
	mbedtls_ssl_conf_max_version(&session.conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);

	return SUCCEED;
}

void tls_session_suites(tls_session& session, const std::vector<int>& suites)
{
	session.suites = suites;
	mbedtls_ssl_conf_ciphersuites(&session.conf, session.suites.data());
}

int tls_handshake(tls_session& session, const orv_connection& s, std::string& error)
{
	orv_timeout_clear();

	const double start = orv_clock_elapsed_seconds();
	int ret;

	while (0 != (ret = mbedtls_ssl_handshake(&session.ssl)))
	{
		if (time_limit_passed(s, start))
		{
			error = "mbedtls_ssl_handshake() timed out";
			return FAIL;
		}

		if (MBEDTLS_ERR_SSL_WANT_READ == ret || MBEDTLS_ERR_SSL_WANT_WRITE == ret)
			continue;

		if (MBEDTLS_ERR_X509_CERT_VERIFY_FAILED == ret)
		{
			error = verify_failure_text(mbedtls_ssl_get_verify_result(&session.ssl));
			tls_close_notify(session, s);
			return FAIL;
		}

		// The alert that the library may have written goes out.
		tls_flush(session);
		error = "mbedtls_ssl_handshake(): " + tls_error_text(ret);
		return FAIL;
	}

	// The last flight: the client's key exchange and finished message, or the
	// server's finished message.
	if (0 != (ret = tls_flush(session)))
	{
		if (time_limit_passed(s, start))
			error = "mbedtls_ssl_handshake() timed out";
		else
			error = "mbedtls_ssl_handshake(): " + tls_error_text(ret);

		return FAIL;
	}

	return SUCCEED;
}

void tls_close_notify(tls_session& session, const orv_connection& s)
{
	if (!session.set_up)
		return;

	orv_timeout_clear();

	const double start = orv_clock_elapsed_seconds();
	int ret;

	while (MBEDTLS_ERR_SSL_WANT_READ == (ret = mbedtls_ssl_close_notify(&session.ssl)) ||
			MBEDTLS_ERR_SSL_WANT_WRITE == ret)
	{
		if (time_limit_passed(s, start))
			break;
	}

	if (int sent = tls_flush(session); 0 == ret)
		ret = sent;

	if (0 > ret && MBEDTLS_ERR_SSL_WANT_READ != ret && MBEDTLS_ERR_SSL_WANT_WRITE != ret)
	{
		orv_log(LOG_LEVEL_WARNING, "mbedtls_ssl_close_notify() with %s returned error code: %d", orv_net_peer_text(s),
				ret);
	}

	// One close notify per session.
	session.set_up = false;
}

long long orv_tls_recv(orv_connection& s, tls_session& session, char* buffer, size_t size, std::string& error)
{
	orv_timeout_clear();

	const double start = orv_clock_elapsed_seconds();
	int ret;

	while (MBEDTLS_ERR_SSL_WANT_READ == (ret = mbedtls_ssl_read(&session.ssl,
			reinterpret_cast<unsigned char*>(buffer), size)))
	{
		if (time_limit_passed(s, start))
		{
			error = "mbedtls_ssl_read() timed out";
			return FAIL;
		}
	}

	// An alert that the library wrote while reading goes out.
	if (!session.outgoing.empty())
		tls_flush(session);

	// The peer's close notify ends the data like a closed connection.
	if (MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY == ret)
		return 0;

	if (0 > ret)
	{
		error = "mbedtls_ssl_read() failed: " + tls_error_text(ret);
		return FAIL;
	}

	return ret;
}

long long orv_tls_send(orv_connection& s, tls_session& session, const char* data, size_t size, std::string& error)
{
	orv_timeout_clear();

	const double start = orv_clock_elapsed_seconds();
	int ret;

	while (MBEDTLS_ERR_SSL_WANT_WRITE == (ret = mbedtls_ssl_write(&session.ssl,
			reinterpret_cast<const unsigned char*>(data), size)))
	{
		if (time_limit_passed(s, start))
		{
			error = "mbedtls_ssl_write() timed out";
			return FAIL;
		}
	}

	if (0 <= ret)
	{
		if (int sent = tls_flush(session); 0 != sent)
		{
			if (time_limit_passed(s, start))
			{
				error = "mbedtls_ssl_write() timed out";
				return FAIL;
			}

			ret = sent;
		}
	}
	else
		tls_flush(session);

	if (0 > ret)
	{
		error = "mbedtls_ssl_write() failed: " + tls_error_text(ret);
		return FAIL;
	}

	return ret;
}
