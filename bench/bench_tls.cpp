// Load driver: passive checks per second over loopback with 16 concurrent
// connections, unencrypted, with TLS and a PSK, and with TLS and certificates,
// in one run, and the ratios of the TLS figures to the unencrypted one.
//
// The server side is the agent's: listener threads on copies of one listening
// set accept with the first-byte test, read one request and answer it framed.
// Each client makes one connection per check, as the server does when it
// polls an agent.
//
//     bench_tls [seconds per mode, default 3]
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <mbedtls/x509_crt.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvcomms.h"
#include "orvcrypto.h"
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
	write(dir / "bench.psk", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n");
	mbedtls_pk_free(&ca_key);
	mbedtls_pk_free(&leaf_key);
}

struct mode
{
	const char* name;
	int kind;
	unsigned accept_set;
};

unsigned short listen_somewhere(orv_connection& listener)
{
	for (unsigned short port = 30000 + orv_process_id() % 2000; port < 65000; port++)
	{
		if (SUCCEED == orv_tcp_listen(listener, "127.0.0.1", port))
			return port;
	}

	std::fprintf(stderr, "no port to listen on\n");
	std::exit(EXIT_FAILURE);
}

// Checks per second of one mode, and the number of failed checks.
double run_mode(const mode& m, double seconds, long& failures)
{
	orv_connection listener;
	const unsigned short port = listen_somewhere(listener);
	std::atomic<bool> serving{true}, measuring{true};
	std::atomic<long> done{0}, failed{0};
	std::vector<std::thread> servers, clients;

	for (int i = 0; i < concurrency; i++)
	{
		servers.emplace_back([&] {
			orv_connection s;

			orv_net_copy_listening(s, listener);
			load_tls_or_exit();

			while (serving)
			{
				if (SUCCEED == orv_net_accept(s, m.accept_set, time_limit) && 0 < orv_net_recv(s, 0, 0))
					orv_net_send(s, "1", 1, ORV_NET_SEND_HEADER, 0);

				orv_net_unaccept(s);
			}

			orv_tls_release();
		});
	}

	for (int i = 0; i < concurrency; i++)
	{
		clients.emplace_back([&] {
			load_tls_or_exit();

			while (measuring)
			{
				orv_connection s;

				if (SUCCEED == orv_net_connect(s, nullptr, "127.0.0.1", port, time_limit, m.kind,
								ORV_CONNECTION_PSK == m.kind ? "bench" : nullptr, nullptr) &&
						SUCCEED == orv_net_send(s, "agent.ping", 10, ORV_NET_SEND_HEADER, 0) &&
						0 < orv_net_recv(s, 0, 0) && 1 == s.received_length && '1' == s.data[0])
				{
					done++;
				}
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

	// Wake every server thread from its wait with one last connection each.
	serving = false;

	for (int i = 0; i < concurrency; i++)
	{
		orv_connection s;
		orv_net_connect(s, nullptr, "127.0.0.1", port, time_limit, ORV_CONNECTION_UNENCRYPTED, nullptr, nullptr);
	}

	for (std::thread& t : servers)
		t.join();

	orv_net_close_listening(listener);
	failures = failed;

	return static_cast<double>(done) / elapsed;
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

	const mode modes[] = {
		{"unencrypted", ORV_CONNECTION_UNENCRYPTED, ORV_CONNECTION_UNENCRYPTED},
		{"TLS with PSK", ORV_CONNECTION_PSK, ORV_CONNECTION_PSK},
		{"TLS with certificates", ORV_CONNECTION_CERT, ORV_CONNECTION_CERT},
	};
	double rates[3];

	std::printf("passive checks per second, %d concurrent connections, %.1f s per mode\n", concurrency, seconds);

	for (int i = 0; i < 3; i++)
	{
		long failures = 0;

		rates[i] = run_mode(modes[i], seconds, failures);
		std::printf("%-22s %10.0f checks/s  (%ld failed)\n", modes[i].name, rates[i], failures);
	}

	std::printf("ratio PSK / unencrypted:          %.3f\n", rates[1] / rates[0]);
	std::printf("ratio certificates / unencrypted: %.3f\n", rates[2] / rates[0]);
	std::fflush(stdout);
	fs::remove_all(dir);

	return 0;
}
