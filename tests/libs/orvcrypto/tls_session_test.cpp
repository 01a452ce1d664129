// TLS sessions over loopback through the socket layer: a server thread
// accepts one connection the way the agent's listener does, a client
// connects the way the programs do. PSK and certificate sessions, refused
// peers with their messages, the handshake time limit, the hand-over of
// loaded state to another thread, and a trace log without the key.
#include <gtest/gtest.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "orvcomms.h"
#include "orvcrypto.h"
#include "testutil/check_config.h"
#include "orvlog.h"
#include "orvsys.h"
#include "testutil/test_pki.h"

namespace
{

namespace fs = std::filesystem;

// 64 digits, a 32-byte key, the longest that loads.
const std::string psk_hex = "8f1c32b3a0d47e65c9b1f4a2d3e5f60718293a4b5c6d7e8f9011223344556677";
// Differs from psk_hex in the first digit only. It is still well formed, so a refusal comes from
// the handshake and not from parsing.
const std::string wrong_psk_hex = "0f1c32b3a0d47e65c9b1f4a2d3e5f60718293a4b5c6d7e8f9011223344556677";
constexpr const char* identity = "agent 7";

struct server_result
{
	int accept = FAIL;
	std::string error;
	int kind = 0;
	std::string request;
	std::string issuer, subject;
	int names_check = FAIL;
	std::string names_error;
	std::string recv_error;
	// Seconds from the accept to the end of the receive.
	double receive_seconds = 0;
};

// How the server takes its connection: the time limit and whether the
// request must arrive within it from the accept.
struct serve_rules
{
	int time_limit = 10;
	bool request_deadline = false;
};

// Takes one connection with the calling thread's TLS state, reads one
// message and answers "1".
server_result serve_one(const orv_listener& listener, unsigned accept_set, serve_rules how = {})
{
	server_result r;
	orv_connection conn;
	orv_accept_rules rules{accept_set, how.time_limit};

	rules.request_deadline = how.request_deadline;
	r.accept = orv_net_accept(listener, conn, rules);

	const double accepted = orv_clock_seconds();

	if (SUCCEED != r.accept)
	{
		r.error = orv_net_error_text();
		return r;
	}

	r.kind = conn.connection_kind;

	if (ORV_CONNECTION_CERT == r.kind)
	{
		orv_tls_peer_names(conn, r.issuer, r.subject);
		r.names_check = orv_tls_check_peer_names(conn, r.names_error);
	}

	if (0 < orv_net_recv(conn, 0, 0))
	{
		r.receive_seconds = orv_clock_seconds() - accepted;
		r.request.assign(conn.data, conn.received_length);
		orv_net_send(conn, "1", 1, ORV_NET_SEND_HEADER, 0);
	}
	else
	{
		r.receive_seconds = orv_clock_seconds() - accepted;
		r.recv_error = orv_net_error_text();
	}

	orv_net_unaccept(conn);

	return r;
}

class tls_session_test : public testing::Test
{
protected:
	void SetUp() override
	{
		dir_ = fs::temp_directory_path() /
				("orv_tls_session_" + std::to_string(orv_process_id()) + "_" +
						testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::create_directories(dir_);
		psk_file_ = (dir_ / "agent.psk").string();
		std::ofstream(psk_file_) << psk_hex << "\n";
		orv_tls_library_init();
		orv_tls_release();

		// Processes with different ids mostly start at different ports, and a taken port moves the
		// search on by one: id 45123 starts at 20000 + 5123 = 25123. The bound keeps p from
		// wrapping round.
		for (unsigned short p = 20000 + orv_process_id() % 20000; p < 65000; p++)
		{
			if (SUCCEED == orv_tcp_listen(listener_, "127.0.0.1", p))
			{
				port_ = p;
				break;
			}
		}

		ASSERT_NE(0, port_);
	}

	void TearDown() override
	{
		// The thread uses listener_ and this object, so it must end before either goes. After
		// get() the future is no longer valid and there is nothing left to wait for.
		if (server_.valid())
			server_.wait();

		orv_net_close_listening(listener_);
		orv_tls_release();
		fs::remove_all(dir_);
	}

	// The agent's settings: PSK and certificates both ways.
	orv_tls_settings agent_settings(const char* issuer = nullptr, const char* subject = nullptr) const
	{
		const test_pki& pki = test_pki_files();
		orv_tls_settings s;

		s.connect = "psk";
		s.accept = "psk,cert";
		s.ca_file = pki.ca_cert;
		s.cert_file = pki.server_cert;
		s.key_file = pki.server_key;
		s.psk_file = psk_file_;
		s.psk_identity = identity;

		// Without a name the setting keeps its default, so tests that do not care about names pass
		// nothing.
		if (nullptr != issuer)
			s.server_cert_issuer = issuer;

		if (nullptr != subject)
			s.server_cert_subject = subject;

		return s;
	}

	// Starts the server thread with the agent's state loaded from settings;
	// returns once it has loaded them.
	void start_server(const orv_tls_settings& settings, unsigned accept_set, serve_rules how = {})
	{
		expect_config_accepted(settings, {ORV_PROGRAM_AGENT, true, true});

		auto loaded = std::make_shared<std::promise<void>>();
		std::future<void> ready = loaded->get_future();

		server_ = std::async(std::launch::async, [this, accept_set, how, loaded] {
			std::string error;
			int ret = orv_tls_init_thread(error);
			loaded->set_value();
			server_result r;

			if (SUCCEED == ret)
				r = serve_one(listener_, accept_set, how);
			else
				r.error = error;

			orv_tls_release();
			return r;
		});
		ready.wait();
	}

	// Loads the client's state from settings into the calling thread. Done
	// before the server starts: the server's settings are then the process's
	// ones, as the agent's are in the agent.
	void load_client(const orv_tls_settings& settings)
	{
		std::string error;

		// Needed when a test loads a second time, since initialisation would otherwise keep the
		// first credentials.
		orv_tls_release();
		expect_config_accepted(settings, {ORV_PROGRAM_GET, false, false});
		ASSERT_EQ(SUCCEED, orv_tls_init_thread(error)) << error;
	}

	orv_tls_settings client_cert_settings(const std::string& cert) const
	{
		const test_pki& pki = test_pki_files();
		orv_tls_settings s;

		s.connect = "cert";
		s.ca_file = pki.ca_cert;
		s.cert_file = cert;
		// The key stays the same whichever certificate is given, so a certificate passed in has to
		// belong to this key.
		s.key_file = pki.client_key;

		return s;
	}

	// Connects, sends "agent.ping" and reads the answer.
	int query(int kind, const char* arg1, const char* arg2, std::string& answer, std::string& error,
			int time_limit = 10)
	{
		orv_connection s;

		// The meaning of the two arguments depends on the kind. For PSK they are the identity and
		// the key as hex text, with nullptr for the loaded key; for certificates they are the
		// required issuer and subject, with nullptr for no demand.
		if (SUCCEED != orv_net_connect(s, nullptr, "127.0.0.1", port_, time_limit, kind, arg1, arg2))
		{
			error = orv_net_error_text();
			return FAIL;
		}

		EXPECT_EQ(kind, s.connection_kind);

		// 10 is the length of "agent.ping". An empty answer counts as a failure as well.
		if (SUCCEED != orv_net_send(s, "agent.ping", 10, ORV_NET_SEND_HEADER, 0) || 0 >= orv_net_recv(s, 0, 0))
		{
			error = orv_net_error_text();
			return FAIL;
		}

		answer.assign(s.data, s.received_length);
		orv_net_close(s);

		return SUCCEED;
	}

	std::string tls_failure(const std::string& reason) const
	{
		return "TCP successful, cannot establish TLS to [[127.0.0.1]:" + std::to_string(port_) + "]: " + reason;
	}

	fs::path dir_;
	std::string psk_file_;
	orv_listener listener_;
	// 0 means that no port has been found yet; SetUp checks for it.
	unsigned short port_ = 0;
	std::future<server_result> server_;
};

TEST_F(tls_session_test, psk_session_carries_the_exchange)
{
	load_client(agent_settings());
	start_server(agent_settings(), ORV_CONNECTION_PSK);

	std::string answer, error;

	ASSERT_EQ(SUCCEED, query(ORV_CONNECTION_PSK, identity, nullptr, answer, error)) << error;
	EXPECT_EQ("1", answer);

	server_result r = server_.get();
	EXPECT_EQ(SUCCEED, r.accept) << r.error;
	EXPECT_EQ(ORV_CONNECTION_PSK, r.kind);
	EXPECT_EQ("agent.ping", r.request);
}

TEST_F(tls_session_test, psk_given_as_text_with_its_identity)
{
	load_client(agent_settings());
	start_server(agent_settings(), ORV_CONNECTION_PSK | ORV_CONNECTION_CERT);

	std::string answer, error;

	// The key comes as text here instead of from the loaded file. The server would take
	// certificates too, so the kind it reports shows what was really negotiated.
	ASSERT_EQ(SUCCEED, query(ORV_CONNECTION_PSK, identity, psk_hex.c_str(), answer, error)) << error;
	EXPECT_EQ(ORV_CONNECTION_PSK, server_.get().kind);
}

TEST_F(tls_session_test, wrong_psk_or_identity_is_refused)
{
	struct refusal
	{
		const char* name;
		const char* identity;
		std::string psk;
		std::string server_error;
	};

	// The first case has the right key under an unknown identity and fails when the server looks
	// the identity up. The second has a known identity, so it gets further and fails when the
	// first protected message does not verify.
	const refusal cases[] = {
		{"identity", "agent 8", psk_hex, "from 127.0.0.1: mbedtls_ssl_handshake(): SSL - Unknown identity received (eg, PSK identity)"},
		{"key", identity, wrong_psk_hex,
				"from 127.0.0.1: mbedtls_ssl_handshake(): SSL - Verification of the message MAC failed"},
	};

	for (const refusal& c : cases)
	{
		load_client(agent_settings());
		// serve_one takes a single connection, so each case needs a new server thread.
		start_server(agent_settings(), ORV_CONNECTION_PSK);

		std::string answer, error;

		EXPECT_EQ(FAIL, query(ORV_CONNECTION_PSK, c.identity, c.psk.c_str(), answer, error)) << c.name;
		// Only the start is compared; the library's reason on the client side is left open.
		EXPECT_EQ(0u, error.find(tls_failure("mbedtls_ssl_handshake(): "))) << error;

		server_result r = server_.get();
		EXPECT_EQ(FAIL, r.accept) << c.name;
		EXPECT_EQ(c.server_error, r.error) << c.name;
		EXPECT_EQ("", r.request) << c.name;
	}
}

TEST_F(tls_session_test, invalid_psk_text_and_missing_credentials)
{
	start_server(agent_settings(), ORV_CONNECTION_PSK);

	orv_tls_settings plain;

	// Replaces the process's settings after the server has loaded its own, which works because
	// start_server waits for that load.
	load_client(plain);

	std::string answer, error;

	// This query and the two after it connect over TCP and then fail before any handshake message
	// is sent. The server takes only the first connection and sees it close.
	EXPECT_EQ(FAIL, query(ORV_CONNECTION_PSK, identity, nullptr, answer, error));
	EXPECT_EQ(tls_failure("cannot connect with TLS and PSK: no valid PSK loaded"), error);
	EXPECT_EQ(FAIL, query(ORV_CONNECTION_CERT, nullptr, nullptr, answer, error));
	EXPECT_EQ(tls_failure("cannot connect with TLS and certificate: no valid certificate loaded"), error);

	load_client(agent_settings());
	EXPECT_EQ(FAIL, query(ORV_CONNECTION_PSK, identity, "0g", answer, error));
	EXPECT_EQ(tls_failure("invalid PSK"), error);

	// The first peer closed without a handshake.
	EXPECT_EQ("from 127.0.0.1: unencrypted connections are not allowed", server_.get().error);
}

TEST_F(tls_session_test, certificate_session_with_names_checked_both_ways)
{
	load_client(client_cert_settings(test_pki_files().client_cert));
	// These are the names the server demands of the client; the ones passed to query below are
	// what the client demands of the server.
	start_server(agent_settings(TEST_CA_NAME, TEST_CLIENT_NAME), ORV_CONNECTION_CERT);

	std::string answer, error;

	ASSERT_EQ(SUCCEED, query(ORV_CONNECTION_CERT, TEST_CA_NAME, TEST_SERVER_NAME, answer, error)) << error;
	EXPECT_EQ("1", answer);

	server_result r = server_.get();
	EXPECT_EQ(ORV_CONNECTION_CERT, r.kind);
	EXPECT_EQ(TEST_CA_NAME, r.issuer);
	EXPECT_EQ(TEST_CLIENT_NAME, r.subject);
	EXPECT_EQ(SUCCEED, r.names_check) << r.names_error;
}

TEST_F(tls_session_test, agent_refuses_a_peer_with_another_subject_or_issuer)
{
	struct refusal
	{
		const char* issuer;
		const char* subject;
		std::string error;
	};

	// One name is wrong in each case and the other is right, so the message shows which check
	// refused the peer.
	const refusal cases[] = {
		{TEST_CA_NAME, "CN=someone.else", "certificate subject does not match for 127.0.0.1"},
		{"CN=Other CA", TEST_CLIENT_NAME, "certificate issuer does not match for 127.0.0.1"},
	};

	for (const refusal& c : cases)
	{
		load_client(client_cert_settings(test_pki_files().client_cert));
		start_server(agent_settings(c.issuer, c.subject), ORV_CONNECTION_CERT);

		std::string answer, error;

		// The client's result is ignored, because the refusal shows in names_check and not in the
		// exchange.
		query(ORV_CONNECTION_CERT, nullptr, nullptr, answer, error);

		server_result r = server_.get();
		EXPECT_EQ(FAIL, r.names_check);
		EXPECT_EQ(c.error, r.names_error);
	}
}

TEST_F(tls_session_test, client_refuses_a_server_with_another_issuer_before_any_data)
{
	load_client(client_cert_settings(test_pki_files().client_cert));
	start_server(agent_settings(), ORV_CONNECTION_CERT);

	std::string answer, error;

	EXPECT_EQ(FAIL, query(ORV_CONNECTION_CERT, "CN=Other CA", nullptr, answer, error));
	EXPECT_EQ(tls_failure(std::string("issuer: peer: \"") + TEST_CA_NAME + "\", required: \"CN=Other CA\""),
			error);
	// An empty request shows that the client gave up before sending "agent.ping".
	EXPECT_EQ("", server_.get().request);
}

TEST_F(tls_session_test, certificate_from_an_untrusted_ca_is_refused)
{
	load_client(client_cert_settings(test_pki_files().stranger_cert));
	start_server(agent_settings(), ORV_CONNECTION_CERT | ORV_CONNECTION_PSK);

	std::string answer, error;

	EXPECT_EQ(FAIL, query(ORV_CONNECTION_CERT, nullptr, nullptr, answer, error));

	server_result r = server_.get();
	EXPECT_EQ(FAIL, r.accept);
	EXPECT_EQ("from 127.0.0.1: invalid peer certificate: self-signed or not signed by trusted CA", r.error);
	EXPECT_EQ("", r.request);
}

TEST_F(tls_session_test, handshake_ends_at_the_time_limit)
{
	// Nobody takes the connection off the listening queue: the server's
	// answer never comes.
	load_client(agent_settings());

	std::string answer, error;

	// The system completes the TCP connection from the listening queue, so connecting succeeds and
	// the limit of 1 runs out in the handshake. With no server started, TearDown has no thread to
	// wait for.
	EXPECT_EQ(FAIL, query(ORV_CONNECTION_PSK, identity, nullptr, answer, error, 1));
	EXPECT_EQ(tls_failure("mbedtls_ssl_handshake() timed out"), error);
}

// A peer that sends its request in records of one byte, each well within
// the time limit of the last, loses the connection once the time limit has
// passed since the accept.
TEST_F(tls_session_test, trickled_request_ends_at_the_deadline)
{
	constexpr int time_limit = 2;
	const auto gap = std::chrono::milliseconds(400);
	const std::string request = "\x4f\x52\x56\x44\x01\x0a" + std::string(7, '\0') + "agent.ping";

	load_client(agent_settings());
	start_server(agent_settings(), ORV_CONNECTION_PSK, {time_limit, true});

	orv_connection s;

	ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, "127.0.0.1", port_, 10, ORV_CONNECTION_PSK, identity, nullptr))
			<< orv_net_error_text();
	ASSERT_GT(static_cast<double>(request.size()) * 0.4, 3.0 * time_limit);

	// One byte per record until the server has given up (or all is sent).
	for (char c : request)
	{
		if (std::future_status::ready == server_.wait_for(gap) || SUCCEED != orv_net_send(s, &c, 1, 0, 0))
			break;
	}

	server_result r = server_.get();

	EXPECT_EQ(SUCCEED, r.accept) << r.error;
	EXPECT_EQ("", r.request);
	EXPECT_EQ("mbedtls_ssl_read() timed out", r.recv_error);
	EXPECT_LT(r.receive_seconds, time_limit + 1.0);
}

TEST_F(tls_session_test, exported_state_serves_another_thread)
{
	load_client(agent_settings());
	start_server(agent_settings(), ORV_CONNECTION_PSK);

	// Exported by the thread that loaded the state; the worker imports it and reads no files
	// itself.
	orv_tls_exported_state exported = orv_tls_export_state();
	ASSERT_NE(nullptr, exported);

	std::string answer, error;
	// Starts as FAIL so that a failed import is not taken for a success. The worker writes it by
	// reference, and it is read only after join().
	int ret = FAIL;

	std::thread worker([&] {
		std::string import_error;

		if (SUCCEED == orv_tls_import_thread_state(exported, import_error))
		{
			EXPECT_TRUE(orv_tls_thread_state_info().psk);
			ret = query(ORV_CONNECTION_PSK, identity, nullptr, answer, error);
		}
		else
			error = import_error;

		orv_tls_release();
	});
	worker.join();

	EXPECT_EQ(SUCCEED, ret) << error;
	EXPECT_EQ("1", answer);
	// The worker's release left the shared credentials to this thread.
	EXPECT_TRUE(orv_tls_thread_state_info().psk);
	EXPECT_EQ(32u, orv_tls_thread_state_info().psk_length);
	EXPECT_EQ(SUCCEED, server_.get().accept);
}

// A PSK client on the TLS library alone over a plain connection of the socket
// layer, that notes what each read of the socket brought: the records of
// one read, as (content type, first handshake message type or 0).
class observing_client
{
public:
	observing_client()
	{
		mbedtls_entropy_init(&entropy_);
		mbedtls_ctr_drbg_init(&drbg_);
		mbedtls_ssl_config_init(&conf_);
		mbedtls_ssl_init(&ssl_);
	}

	~observing_client()
	{
		mbedtls_ssl_free(&ssl_);
		mbedtls_ssl_config_free(&conf_);
		mbedtls_ctr_drbg_free(&drbg_);
		mbedtls_entropy_free(&entropy_);
	}

	observing_client(const observing_client&) = delete;
	observing_client& operator=(const observing_client&) = delete;

	// Handshake, one framed request, its answer: the answer's body or the
	// library's error code.
	std::string exchange(unsigned short port, const std::string& psk_bytes, const char* psk_identity)
	{
		if (SUCCEED != orv_net_connect(conn_, nullptr, "127.0.0.1", port, 10, ORV_CONNECTION_UNENCRYPTED, nullptr,
				nullptr))
		{
			return std::string("connect: ") + orv_net_error_text();
		}

		mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, nullptr, 0);
		mbedtls_ssl_config_defaults(&conf_, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
				MBEDTLS_SSL_PRESET_DEFAULT);
		mbedtls_ssl_conf_rng(&conf_, mbedtls_ctr_drbg_random, &drbg_);
		mbedtls_ssl_conf_psk(&conf_, reinterpret_cast<const unsigned char*>(psk_bytes.data()), psk_bytes.size(),
				reinterpret_cast<const unsigned char*>(psk_identity), std::strlen(psk_identity));
		mbedtls_ssl_setup(&ssl_, &conf_);
		mbedtls_ssl_set_bio(&ssl_, this, send_cb, recv_cb, nullptr);

		int ret;

		while (MBEDTLS_ERR_SSL_WANT_READ == (ret = mbedtls_ssl_handshake(&ssl_)))
		{
		}

		if (0 != ret)
			return "handshake: " + std::to_string(ret);

		// "ORVD", version 1, the body length in 8 bytes little-endian.
		std::string request = std::string("ORVD\x01\x0a", 6) + std::string(7, '\0') + "agent.ping";

		if (static_cast<int>(request.size()) != mbedtls_ssl_write(&ssl_,
				reinterpret_cast<const unsigned char*>(request.data()), request.size()))
		{
			return "write failed";
		}

		unsigned char answer[64];
		ret = mbedtls_ssl_read(&ssl_, answer, sizeof(answer));

		if (13 >= ret)
			return "read: " + std::to_string(ret);

		return std::string(reinterpret_cast<char*>(answer) + 13, static_cast<size_t>(ret) - 13);
	}

	std::vector<std::vector<std::pair<int, int>>> reads;

private:
	static int send_cb(void* context, const unsigned char* data, size_t size)
	{
		auto& self = *static_cast<observing_client*>(context);

		return SUCCEED == orv_net_send(self.conn_, reinterpret_cast<const char*>(data), size, 0, 0)
				? static_cast<int>(size) : MBEDTLS_ERR_SSL_INTERNAL_ERROR;
	}

	static int recv_cb(void* context, unsigned char* buffer, size_t size)
	{
		auto& self = *static_cast<observing_client*>(context);

		if (self.pending_.empty())
		{
			char chunk[65536];
			long long n = orv_net_read(self.conn_, chunk, sizeof(chunk));

			if (0 >= n)
				return 0 == n ? 0 : MBEDTLS_ERR_SSL_INTERNAL_ERROR;

			self.pending_.assign(chunk, chunk + n);
			self.note_records();
		}

		const size_t n = std::min(size, self.pending_.size());

		std::memcpy(buffer, self.pending_.data(), n);
		self.pending_.erase(self.pending_.begin(), self.pending_.begin() + static_cast<long>(n));

		return static_cast<int>(n);
	}

	// The records of the read just made; a record cut by the read's end is
	// noted as type -1.
	void note_records()
	{
		std::vector<std::pair<int, int>> records;
		size_t at = 0;

		while (at < pending_.size())
		{
			if (at + 5 > pending_.size())
			{
				records.emplace_back(-1, 0);
				break;
			}

			const size_t length = static_cast<size_t>(pending_[at + 3]) << 8 | pending_[at + 4];
			const int type = pending_[at];

			if (at + 5 + length > pending_.size())
			{
				records.emplace_back(-1, 0);
				break;
			}

			records.emplace_back(type, 22 == type && 0 < length && 0 == encrypted_ ? pending_[at + 5] : 0);

			// After the change of cipher spec the handshake is encrypted.
			if (20 == type)
				encrypted_ = 1;

			at += 5 + length;
		}

		reads.push_back(records);
	}

	mbedtls_entropy_context entropy_;
	mbedtls_ctr_drbg_context drbg_;
	mbedtls_ssl_config conf_;
	mbedtls_ssl_context ssl_;
	orv_connection conn_;
	std::vector<unsigned char> pending_;
	int encrypted_ = 0;
};

// Each flight of the server's handshake leaves in one write: the peer reads
// it whole. As several small writes the later ones wait for the peer's
// delayed acknowledgement of the first, tens of milliseconds each time.
TEST_F(tls_session_test, each_handshake_flight_arrives_whole)
{
	start_server(agent_settings(), ORV_CONNECTION_PSK);

	std::string psk_bytes;

	for (size_t i = 0; i < psk_hex.size(); i += 2)
		psk_bytes += static_cast<char>(std::stoi(psk_hex.substr(i, 2), nullptr, 16));

	observing_client client;

	EXPECT_EQ("1", client.exchange(port_, psk_bytes, identity));

	using records = std::vector<std::pair<int, int>>;
	constexpr int handshake = 22, change_cipher_spec = 20, application_data = 23;
	constexpr int server_hello = 2, server_key_exchange = 12, server_hello_done = 14;

	ASSERT_LE(3u, client.reads.size());
	EXPECT_EQ((records{{handshake, server_hello}, {handshake, server_key_exchange}, {handshake, server_hello_done}}),
			client.reads[0]);
	EXPECT_EQ((records{{change_cipher_spec, 0}, {handshake, 0}}), client.reads[1]);
	EXPECT_EQ(application_data, client.reads[2].at(0).first);
	EXPECT_EQ(SUCCEED, server_.get().accept);
}

std::string spaced_hex(const std::string& hex)
{
	std::string out;

	// Puts a space between bytes, as a hex dump does: "8f1c" becomes "8f 1c".
	for (size_t i = 0; i < hex.size(); i += 2)
		out += (0 == i ? "" : " ") + hex.substr(i, 2);

	return out;
}

TEST_F(tls_session_test, trace_log_of_a_psk_handshake_keeps_the_key_out)
{
	// Before the log is opened, messages go to standard error.
	std::string log_error;  // the undefined destination cannot fail
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_TRACE, nullptr, 0, log_error);
	load_client(agent_settings());
	start_server(agent_settings(), ORV_CONNECTION_PSK);

	std::string answer, error;

	testing::internal::CaptureStderr();
	int ret = query(ORV_CONNECTION_PSK, identity, nullptr, answer, error);
	// The server writes to the same log, so it has to finish before the capture ends or its last
	// lines would be missed.
	server_.wait();
	std::string log = testing::internal::GetCapturedStderr();

	// Restored before the ASSERT, which may leave the test and would carry trace logging into
	// later ones.
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);
	ASSERT_EQ(SUCCEED, ret) << error;

	// Proves that the trace was really written; on an empty log the searches for the key below
	// would pass without testing anything.
	EXPECT_NE(std::string::npos, log.find("PolarSSL debug: level=")) << "no library debug lines";
	EXPECT_NE(std::string::npos, log.find("End of orv_tls_connect():SUCCEED (established TLSv1.2 "));

	// Neither the key, nor any 8-byte piece of it, in either form.
	for (size_t i = 0; i + 16 <= psk_hex.size(); i += 16)
	{
		// 16 digits are 8 bytes, so the key gives four pieces, at 0, 16, 32 and 48. A search for
		// the whole key would miss a dump that is split over several lines.
		std::string piece = psk_hex.substr(i, 16);
		EXPECT_EQ(std::string::npos, log.find(piece)) << piece;
		EXPECT_EQ(std::string::npos, log.find(spaced_hex(piece))) << piece;
	}
}

}  // namespace
