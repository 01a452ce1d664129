// Load driver: passive checks per second over loopback with 16 concurrent
// connections, unencrypted, with TLS and a PSK, and with TLS and certificates.
//
// The server side is the agent's: listener threads sharing one listener
// accept with the first-byte test, read one request and answer it framed.
// Each client makes one connection per check, as the server does when it
// polls an agent. For each TLS mode the same clients also run against the
// limit, a minimal server on the TLS library alone that does the same
// handshake (the suite and curve the agent negotiated, read from a probe
// check's trace log), and the agent's share of the limit is printed with
// PASS or MISS. Both send each handshake flight in one write, without
// waiting for acknowledgements. First, the median time of one check at a
// time on an idle agent, unencrypted and with a PSK; a handshake that waits
// for a delayed acknowledgement shows as a check of 40 ms or more.
//
//     bench_tls [seconds per mode, default 3]
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_tls_limit.h"
#include "bench_os.h"
#include "orvcomms.h"
#include "orvcrypto.h"
#include "orvlog.h"
#include "orvsys.h"

namespace
{

namespace fs = std::filesystem;

// A thread that cannot load the TLS files cannot measure anything.
void load_tls_or_exit()
{
	if (std::string error; SUCCEED != orv_tls_init_thread(error))
	{
		std::fprintf(stderr, "ERROR: %s\n", error.c_str());
		std::exit(1);
	}
}

constexpr int concurrency = 16;
constexpr int time_limit = 10;
constexpr int rounds = 2;
// The least share of the limit's checks per second the agent must reach.
constexpr double goal = 0.80;
// One delayed acknowledgement of a Linux peer; a check that waits for one
// is stalled, and the goal is well under it (a quarter).
constexpr double stall_seconds = 0.040;
constexpr const char* bench_psk_hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct rng
{
	rng()
	{
		mbedtls_entropy_init(&entropy);
		mbedtls_ctr_drbg_init(&drbg);
		mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
	}
	~rng()
	{
		mbedtls_ctr_drbg_free(&drbg);
		mbedtls_entropy_free(&entropy);
	}
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context drbg;
};

std::string key_pem(mbedtls_pk_context& key)
{
	unsigned char buf[16000];
	mbedtls_pk_write_key_pem(&key, buf, sizeof(buf));
	return reinterpret_cast<char*>(buf);
}

std::string cert_pem(rng& r, mbedtls_pk_context& subject_key, const char* subject, mbedtls_pk_context& ca_key,
		const char* ca, int serial, bool is_ca)
{
	mbedtls_x509write_cert crt;
	mbedtls_mpi sn;
	unsigned char buf[8000] = {};

	mbedtls_x509write_crt_init(&crt);
	mbedtls_mpi_init(&sn);
	mbedtls_mpi_lset(&sn, serial);
	mbedtls_x509write_crt_set_version(&crt, MBEDTLS_X509_CRT_VERSION_3);
	mbedtls_x509write_crt_set_md_alg(&crt, MBEDTLS_MD_SHA256);
	mbedtls_x509write_crt_set_subject_key(&crt, &subject_key);
	mbedtls_x509write_crt_set_issuer_key(&crt, &ca_key);
	mbedtls_x509write_crt_set_serial(&crt, &sn);
	mbedtls_x509write_crt_set_subject_name(&crt, subject);
	mbedtls_x509write_crt_set_issuer_name(&crt, ca);
	mbedtls_x509write_crt_set_validity(&crt, "20200101000000", "20991231235959");
	mbedtls_x509write_crt_set_basic_constraints(&crt, is_ca ? 1 : 0, -1);
	mbedtls_x509write_crt_pem(&crt, buf, sizeof(buf), mbedtls_ctr_drbg_random, &r.drbg);
	mbedtls_mpi_free(&sn);
	mbedtls_x509write_crt_free(&crt);

	return reinterpret_cast<char*>(buf);
}

void write(const fs::path& path, const std::string& text)
{
	std::ofstream(path, std::ios::binary) << text;
}

// A CA, one certificate for both ends, and a PSK, in a scratch folder.
void make_credentials(const fs::path& dir)
{
	rng r;
	mbedtls_pk_context ca_key, leaf_key;

	fs::create_directories(dir);

	for (mbedtls_pk_context* key : {&ca_key, &leaf_key})
	{
		mbedtls_pk_init(key);
		mbedtls_pk_setup(key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA));
		mbedtls_rsa_gen_key(mbedtls_pk_rsa(*key), mbedtls_ctr_drbg_random, &r.drbg, 2048, 65537);
	}

	const char* ca = "CN=Bench CA";

	write(dir / "ca.crt", cert_pem(r, ca_key, ca, ca_key, ca, 1, true));
	write(dir / "leaf.crt", cert_pem(r, leaf_key, "CN=bench", ca_key, ca, 2, false));
	write(dir / "leaf.key", key_pem(leaf_key));
	write(dir / "bench.psk", std::string(bench_psk_hex) + "\n");
	mbedtls_pk_free(&ca_key);
	mbedtls_pk_free(&leaf_key);
}

struct mode
{
	const char* name;
	int kind;
	unsigned accept_set;
};

unsigned short listen_somewhere(orv_listener& listener)
{
	for (unsigned short port = 30000 + orv_process_id() % 2000; port < 65000; port++)
	{
		if (SUCCEED == orv_tcp_listen(listener, "127.0.0.1", port))
			return port;
	}

	std::fprintf(stderr, "no port to listen on\n");
	std::exit(EXIT_FAILURE);
}

// One check over a fresh connection: SUCCEED when the answer came.
int one_check(const mode& m, unsigned short port)
{
	orv_connection s;

	return SUCCEED == orv_net_connect(s, nullptr, "127.0.0.1", port, time_limit, m.kind,
					ORV_CONNECTION_PSK == m.kind ? "bench" : nullptr, nullptr) &&
			SUCCEED == orv_net_send(s, "agent.ping", 10, ORV_NET_SEND_HEADER, 0) &&
			0 < orv_net_recv(s, 0, 0) && 1 == s.received_length && '1' == s.data[0] ? SUCCEED : FAIL;
}

// The median time of one check, one client at a time on an idle server, in
// seconds; the failed checks are counted.
double median_check(const mode& m, unsigned short port, long& failures)
{
	constexpr int checks = 101;
	std::vector<double> times;

	load_tls_or_exit();
	failures = 0;

	for (int i = 0; i < checks; i++)
	{
		const auto start = std::chrono::steady_clock::now();

		if (SUCCEED != one_check(m, port))
			failures++;

		times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}

	orv_tls_release();
	std::sort(times.begin(), times.end());

	return times[checks / 2];
}

// The product's clients against a server on port: checks per second, and
// the number of failed checks.
double run_clients(const mode& m, unsigned short port, double seconds, long& failures)
{
	std::atomic<bool> measuring{true};
	std::atomic<long> done{0}, failed{0};
	std::vector<std::thread> clients;

	for (int i = 0; i < concurrency; i++)
	{
		clients.emplace_back([&] {
			load_tls_or_exit();

			while (measuring)
			{
				if (SUCCEED == one_check(m, port))
					done++;
				else
					failed++;
			}

			orv_tls_release();
		});
	}

	const auto start = std::chrono::steady_clock::now();

	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
	measuring = false;

	for (std::thread& t : clients)
		t.join();

	const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	failures = failed;

	return static_cast<double>(done) / elapsed;
}

// The agent's listener code: threads sharing one listener that
// accept with the first-byte test, read one request and answer it framed.
class agent_server
{
public:
	explicit agent_server(const mode& m) : port_(listen_somewhere(listener_))
	{
		for (int i = 0; i < concurrency; i++)
		{
			servers_.emplace_back([this, accept_set = m.accept_set] {
				orv_connection s;

				load_tls_or_exit();

				while (serving_)
				{
					if (SUCCEED == orv_net_accept(listener_, s, {accept_set, time_limit}) && 0 < orv_net_recv(s, 0, 0))
						orv_net_send(s, "1", 1, ORV_NET_SEND_HEADER, 0);

					orv_net_unaccept(s);
				}

				orv_tls_release();
			});
		}
	}

	~agent_server()
	{
		// Wake every server thread from its wait with one last connection each.
		serving_ = false;

		for (int i = 0; i < concurrency; i++)
		{
			orv_connection s;
			orv_net_connect(s, nullptr, "127.0.0.1", port_, time_limit, ORV_CONNECTION_UNENCRYPTED, nullptr,
					nullptr);
		}

		for (std::thread& t : servers_)
			t.join();

		orv_net_close_listening(listener_);
	}

	agent_server(const agent_server&) = delete;
	agent_server& operator=(const agent_server&) = delete;

	unsigned short port() const { return port_; }

private:
	orv_listener listener_;
	unsigned short port_;
	std::atomic<bool> serving_{true};
	std::vector<std::thread> servers_;
};

// The text after marker up to the end of its line or a closing quote.
std::string text_after(const std::string& log, const std::string& marker)
{
	const size_t at = log.find(marker);

	if (std::string::npos == at)
		return "";

	const size_t from = at + marker.size();

	return log.substr(from, log.find_first_of("\"\n)", from) - from);
}

// The suite and curve that the agent and the product's client agree on: one
// check with the library's messages in a trace log.
void probe_agent(const mode& m, const fs::path& dir, std::string& suite, std::string& curve)
{
	const std::string log_path = (dir / ("probe_" + std::to_string(m.kind) + ".log")).string();
	std::string error;

	{
		bench_os::std_streams_keeper streams;

		if (SUCCEED != orv_log_open(LOG_TYPE_FILE, LOG_LEVEL_TRACE, log_path.c_str(), 0, error))
		{
			std::fprintf(stderr, "%s: %s\n", m.name, error.c_str());
			std::exit(EXIT_FAILURE);
		}

		{
			agent_server server(m);
			orv_connection s;

			load_tls_or_exit();

			if (SUCCEED != orv_net_connect(s, nullptr, "127.0.0.1", server.port(), time_limit, m.kind,
					ORV_CONNECTION_PSK == m.kind ? "bench" : nullptr, nullptr) ||
					SUCCEED != orv_net_send(s, "agent.ping", 10, ORV_NET_SEND_HEADER, 0) ||
					0 >= orv_net_recv(s, 0, 0))
			{
				error = orv_net_error_text();
			}

			orv_net_close(s);
			orv_tls_release();
		}

		orv_log_close();

		std::string ignored;
		orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, ignored);
	}

	if (!error.empty())
	{
		std::fprintf(stderr, "%s: the probe check failed: %s\n", m.name, error.c_str());
		std::exit(EXIT_FAILURE);
	}

	std::ifstream in(log_path, std::ios::binary);
	const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

	suite = text_after(log, "End of orv_tls_accept():SUCCEED (established TLSv1.2 ");
	curve = text_after(log, "ECDHE curve: ");

	if (suite.empty() || curve.empty())
	{
		std::fprintf(stderr, "%s: no suite or curve in the probe's log\n", m.name);
		std::exit(EXIT_FAILURE);
	}
}

}  // namespace

int main(int argc, char** argv)
{
	const double seconds = 1 < argc ? std::atof(argv[1]) : 3.0;
	const fs::path dir = fs::temp_directory_path() / ("orv_bench_tls_" + std::to_string(orv_process_id()));

	make_credentials(dir);

	orv_tls_settings settings;

	settings.connect = "psk";
	settings.accept = "unencrypted,psk,cert";
	settings.ca_file = (dir / "ca.crt").string();
	settings.cert_file = (dir / "leaf.crt").string();
	settings.key_file = (dir / "leaf.key").string();
	settings.psk_file = (dir / "bench.psk").string();
	settings.psk_identity = "bench";
	if (std::string error; SUCCEED != orv_tls_check_config(settings, {ORV_PROGRAM_AGENT, true, true}, error))
	{
		std::fprintf(stderr, "ERROR: %s\n", error.c_str());
		return 1;
	}
	orv_tls_library_init();

	const mode unencrypted{"unencrypted", ORV_CONNECTION_UNENCRYPTED, ORV_CONNECTION_UNENCRYPTED};
	const mode tls_modes[] = {
		{"TLS with PSK", ORV_CONNECTION_PSK, ORV_CONNECTION_PSK},
		{"TLS with certificates", ORV_CONNECTION_CERT, ORV_CONNECTION_CERT},
	};
	long failures = 0;

	std::printf("passive checks per second, %d concurrent connections, %.1f s per measurement\n", concurrency,
			seconds);

	double plain;
	{
		agent_server server(unencrypted);
		plain = run_clients(unencrypted, server.port(), seconds, failures);
	}
	std::printf("%-22s agent %8.0f checks/s  (%ld failed)\n", unencrypted.name, plain, failures);

	// One check at a time: a handshake flight that waits for the peer's
	// delayed acknowledgement costs a whole acknowledgement delay (40 ms on
	// Linux, up to 200 ms on Windows), far more than the handshake's work.
	{
		long plain_failed = 0, psk_failed = 0;
		double plain_check, psk_check;

		{
			agent_server server(unencrypted);
			plain_check = median_check(unencrypted, server.port(), plain_failed);
		}
		{
			agent_server server(tls_modes[0]);
			psk_check = median_check(tls_modes[0], server.port(), psk_failed);
		}

		std::printf("one check at a time, median: unencrypted %.3f ms (%ld failed), TLS with PSK %.3f ms (%ld failed)\n",
				plain_check * 1e3, plain_failed, psk_check * 1e3, psk_failed);
		std::printf("    TLS with PSK: %.3f ms vs the %.0f ms of one delayed acknowledgement: %s\n", psk_check * 1e3,
				stall_seconds * 1e3, 0 == psk_failed && psk_check < stall_seconds / 4 ? "PASS" : "MISS");
	}

	for (const mode& m : tls_modes)
	{
		std::string suite, curve;

		probe_agent(m, dir, suite, curve);

		tls_limit_params params;

		params.psk = ORV_CONNECTION_PSK == m.kind;
		params.suite = suite;
		params.curve = curve;
		params.ca_file = *settings.ca_file;
		params.cert_file = *settings.cert_file;
		params.key_file = *settings.key_file;
		params.psk_hex = bench_psk_hex;
		params.psk_identity = *settings.psk_identity;

		// Alternating runs, the best of each: the load of the machine changes
		// while the benchmark runs.
		double agent = 0, limit = 0;
		long agent_failed = 0, limit_failed = 0;
		std::string limit_negotiated;

		for (int round = 0; round < rounds; round++)
		{
			{
				agent_server server(m);
				agent = std::max(agent, run_clients(m, server.port(), seconds, failures));
				agent_failed += failures;
			}
			{
				tls_limit_server server(params, concurrency);
				limit = std::max(limit, run_clients(m, server.port(), seconds, failures));
				limit_failed += failures;
				limit_negotiated = server.negotiated();
			}
		}

		long agent_one_failed = 0, limit_one_failed = 0;
		double agent_one, limit_one;
		{
			agent_server server(m);
			agent_one = median_check(m, server.port(), agent_one_failed);
		}
		{
			tls_limit_server server(params, 1);
			limit_one = median_check(m, server.port(), limit_one_failed);
		}

		// A failed check makes the figures worthless.
		const double ratio = 0 == agent_failed + limit_failed ? agent / limit : 0.0;

		std::printf("%s\n", m.name);
		std::printf("    agent:  negotiated %s %s\n", suite.c_str(), curve.c_str());
		std::printf("    limit:  negotiated %s\n", limit_negotiated.c_str());
		std::printf("    agent %8.0f checks/s  (%ld failed)\n", agent, agent_failed);
		std::printf("    limit %8.0f checks/s  (%ld failed)\n", limit, limit_failed);
		std::printf("    agent / limit: %.3f (goal >= %.2f) %s\n", ratio, goal, goal <= ratio ? "PASS" : "MISS");
		std::printf("    agent / unencrypted: %.4f\n", agent / plain);
		std::printf("    one check at a time, median: agent %.3f ms (%ld failed), limit %.3f ms (%ld failed)\n",
				agent_one * 1e3, agent_one_failed, limit_one * 1e3, limit_one_failed);
	}

	std::fflush(stdout);
	fs::remove_all(dir);

	return 0;
}
