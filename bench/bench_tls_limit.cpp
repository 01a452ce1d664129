// The minimal mbed TLS server of the TLS benchmark.
#include "bench_tls_limit.h"
#include "bench_os.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_ciphersuites.h>
#include <mbedtls/x509_crt.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Serves TLS on one shared loopback listener from a fixed set of blocking threads, each with its
// own configuration, random generator and reusable session object. The constructor fills the
// shared state and binds the port before it starts a thread, so the threads read suites, curves
// and credentials without a lock. Each connection gets one handshake, one read and a constant
// framed answer. The destructor raises a flag and wakes the threads with connections of its own. A
// failed setup step ends the process.
[[noreturn]] void die(const char* what, int code)
{
	// Library error codes are negative, so -0x6900 is negated and printed as -0x6900.
	std::fprintf(stderr, "limit server: %s failed (-0x%04x)\n", what, static_cast<unsigned>(-code));
	std::exit(EXIT_FAILURE);
}

void check(const char* what, int code)
{
	// A positive result fails too: mbedtls_x509_crt_parse_file returns the number of certificates
	// it could not parse.
	if (0 != code)
		die(what, code);
}

// Two digits make one byte: "0a1f" gives 0x0a, 0x1f. A last digit without a partner is dropped.
std::vector<unsigned char> hex_bytes(const std::string& hex)
{
	std::vector<unsigned char> bytes;

	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));

	return bytes;
}

// The connection as the library sees it: what the library wrote goes out in
// one write when it next waits for the peer or finishes a step, so that each
// flight is one write, as the agent sends it.
struct flight
{
	mbedtls_net_context* net;
	std::vector<unsigned char> out;

	int flush()
	{
		size_t sent = 0;

		while (sent < out.size())
		{
			int n = mbedtls_net_send(net, out.data() + sent, out.size() - sent);

			if (0 >= n)
			{
				out.clear();
				return 0 == n ? MBEDTLS_ERR_NET_SEND_FAILED : n;
			}

			sent += static_cast<size_t>(n);
		}

		out.clear();
		return 0;
	}

	static int send(void* context, const unsigned char* data, size_t size)
	{
		std::vector<unsigned char>& out = static_cast<flight*>(context)->out;

		out.insert(out.end(), data, data + size);
		return static_cast<int>(size);
	}

	static int recv(void* context, unsigned char* buffer, size_t size)
	{
		flight& f = *static_cast<flight*>(context);

		if (int ret = f.flush(); 0 != ret)
			return ret;

		return mbedtls_net_recv(f.net, buffer, size);
	}
};

// The answer "1" in the product's frame: magic, version, length.
constexpr unsigned char answer[] = {'O', 'R', 'V', 'D', 1, 1, 0, 0, 0, 0, 0, 0, 0, '1'};

}  // namespace

struct tls_limit_server::state
{
	tls_limit_params params;
	int suites[2] = {0, 0};
	mbedtls_ecp_group_id curves[2] = {MBEDTLS_ECP_DP_NONE, MBEDTLS_ECP_DP_NONE};
	std::vector<unsigned char> psk;
	mbedtls_net_context listener;
	unsigned short port = 0;
	std::atomic<bool> stopping{false};
	// Guards negotiated, which a server thread may write while another thread reads it.
	mutable std::mutex lock;
	std::string negotiated;
	std::vector<std::thread> threads;

	void serve();
};

namespace
{

// The curve of a handshake, taken from the library's own debug message.
void note_curve(void* context, int, const char*, int, const char* message)
{
	constexpr const char prefix[] = "ECDHE curve: ";

	// The library may put the session's address before the text.
	if (const char* at = std::strstr(message, prefix); nullptr != at)
	{
		std::string& curve = *static_cast<std::string*>(context);

		// sizeof counts the terminating null, so 14 - 1 skips the 13 characters of the prefix.
		curve = at + sizeof(prefix) - 1;

		while (!curve.empty() && '\n' == curve.back())
			curve.pop_back();
	}
}

}  // namespace

void tls_limit_server::state::serve()
{
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context drbg;
	mbedtls_ssl_config conf;
	mbedtls_ssl_context ssl;
	mbedtls_x509_crt ca, cert;
	mbedtls_pk_context key;
	std::string curve;
	bool noted = false;

	mbedtls_x509_crt_init(&ca);
	mbedtls_x509_crt_init(&cert);
	mbedtls_pk_init(&key);

	mbedtls_entropy_init(&entropy);
	mbedtls_ctr_drbg_init(&drbg);
	mbedtls_ssl_config_init(&conf);
	mbedtls_ssl_init(&ssl);

	check("mbedtls_ctr_drbg_seed", mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0));
	check("mbedtls_ssl_config_defaults", mbedtls_ssl_config_defaults(&conf, MBEDTLS_SSL_IS_SERVER,
			MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT));
	mbedtls_ssl_conf_rng(&conf, mbedtls_ctr_drbg_random, &drbg);
	mbedtls_ssl_conf_ciphersuites(&conf, suites);
	mbedtls_ssl_conf_curves(&conf, curves);
	mbedtls_ssl_conf_min_version(&conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
	mbedtls_ssl_conf_max_version(&conf, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
	mbedtls_ssl_conf_dbg(&conf, note_curve, &curve);

	if (params.psk)
	{
		check("mbedtls_ssl_conf_psk", mbedtls_ssl_conf_psk(&conf, psk.data(), psk.size(),
				reinterpret_cast<const unsigned char*>(params.psk_identity.data()), params.psk_identity.size()));
	}
	else
	{
		// Each thread its own copy, as each of the agent's listener threads
		// loads its own: a private key shared by all threads is used by one
		// thread at a time.
		check("mbedtls_x509_crt_parse_file", mbedtls_x509_crt_parse_file(&ca, params.ca_file.c_str()));
		check("mbedtls_x509_crt_parse_file", mbedtls_x509_crt_parse_file(&cert, params.cert_file.c_str()));
		check("mbedtls_pk_parse_keyfile", mbedtls_pk_parse_keyfile(&key, params.key_file.c_str(), ""));
		mbedtls_ssl_conf_authmode(&conf, MBEDTLS_SSL_VERIFY_REQUIRED);
		mbedtls_ssl_conf_ca_chain(&conf, &ca, nullptr);
		check("mbedtls_ssl_conf_own_cert", mbedtls_ssl_conf_own_cert(&conf, &cert, &key));
	}

	check("mbedtls_ssl_setup", mbedtls_ssl_setup(&ssl, &conf));

	for (;;)
	{
		mbedtls_net_context client;

		mbedtls_net_init(&client);

		if (0 != mbedtls_net_accept(&listener, &client, nullptr, 0, nullptr) || stopping)
		{
			mbedtls_net_free(&client);

			if (stopping)
				break;

			continue;
		}

		flight bio{&client, {}};

		// Like the agent: flights in one write each, and writes in a row
		// (the answer, then the close notify) sent at once.
		bench_os::no_delay(client.fd);
		mbedtls_ssl_set_bio(&ssl, &bio, flight::send, flight::recv, nullptr);

		int ret;

		while (MBEDTLS_ERR_SSL_WANT_READ == (ret = mbedtls_ssl_handshake(&ssl)) ||
				MBEDTLS_ERR_SSL_WANT_WRITE == ret)
		{
		}

		if (0 == ret && 0 == bio.flush())
		{
			unsigned char request[1024];

			if (0 < mbedtls_ssl_read(&ssl, request, sizeof(request)))
			{
				mbedtls_ssl_write(&ssl, answer, sizeof(answer));
				bio.flush();
			}

			mbedtls_ssl_close_notify(&ssl);
			bio.flush();

			if (!noted)
			{
				// Only the first handshake of a thread pays for the debug
				// message that names the curve.
				mbedtls_ssl_conf_dbg(&conf, nullptr, nullptr);
				noted = true;

				std::lock_guard<std::mutex> guard(lock);

				if (negotiated.empty())
					negotiated = std::string(mbedtls_ssl_get_ciphersuite(&ssl)) + " " + curve;
			}
		}

		mbedtls_net_free(&client);
		mbedtls_ssl_session_reset(&ssl);
	}

	mbedtls_ssl_free(&ssl);
	mbedtls_ssl_config_free(&conf);
	mbedtls_pk_free(&key);
	mbedtls_x509_crt_free(&cert);
	mbedtls_x509_crt_free(&ca);
	mbedtls_ctr_drbg_free(&drbg);
	mbedtls_entropy_free(&entropy);
}

tls_limit_server::tls_limit_server(const tls_limit_params& params, int threads) : state_(std::make_unique<state>())
{
	state& s = *state_;
	const mbedtls_ecp_curve_info* curve = mbedtls_ecp_curve_info_from_name(params.curve.c_str());

	s.params = params;
	s.suites[0] = mbedtls_ssl_get_ciphersuite_id(params.suite.c_str());

	if (0 == s.suites[0] || nullptr == curve)
	{
		std::fprintf(stderr, "limit server: unknown suite \"%s\" or curve \"%s\"\n", params.suite.c_str(),
				params.curve.c_str());
		std::exit(EXIT_FAILURE);
	}

	s.curves[0] = curve->grp_id;
	s.psk = hex_bytes(params.psk_hex);
	mbedtls_net_init(&s.listener);

	for (s.port = 31000; ; s.port++)
	{
		if (0 == mbedtls_net_bind(&s.listener, "127.0.0.1", std::to_string(s.port).c_str(), MBEDTLS_NET_PROTO_TCP))
			break;

		if (65000 == s.port)
			die("mbedtls_net_bind", MBEDTLS_ERR_NET_BIND_FAILED);
	}

	for (int i = 0; i < threads; i++)
		s.threads.emplace_back([&s] { s.serve(); });
}

tls_limit_server::~tls_limit_server()
{
	state& s = *state_;

	// Each thread leaves after the next connection it accepts.
	s.stopping = true;

	for (size_t i = 0; i < s.threads.size(); i++)
	{
		mbedtls_net_context c;

		mbedtls_net_init(&c);
		mbedtls_net_connect(&c, "127.0.0.1", std::to_string(s.port).c_str(), MBEDTLS_NET_PROTO_TCP);
		mbedtls_net_free(&c);
	}

	for (std::thread& t : s.threads)
		t.join();

	mbedtls_net_free(&s.listener);
}

unsigned short tls_limit_server::port() const
{
	return state_->port;
}

std::string tls_limit_server::negotiated() const
{
	std::lock_guard<std::mutex> guard(state_->lock);

	return state_->negotiated;
}
