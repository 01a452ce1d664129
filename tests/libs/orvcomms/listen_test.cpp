// Listening on address lists and accepting connections with the first-byte
// test.
#include "orvcomms.h"
#include "testutil/fake_tls.h"
#include "testutil/raw_peer.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using raw_peer::none;

// Closes the listening handles at the end of a test.
struct listening_set
{
	~listening_set() { orv_net_close_listening(s); }

	orv_connection s;
};

// A port that was free a moment ago.
unsigned short free_port()
{
	unsigned short port = 0;
	raw_peer::handle h = raw_peer::tcp_bind("127.0.0.1", port, false);

	raw_peer::close(h);

	return port;
}

class listening : public ::testing::Test
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

TEST_F(listening, several_addresses_of_both_families)
{
	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.s, "127.0.0.1,::1", 0)) << orv_net_error_text();
	ASSERT_EQ(2, ls.s.listening_count);

	const char* peers[] = {"127.0.0.1", "::1"};

	for (int i = 0; i < 2; i++)
	{
		raw_peer::handle client = raw_peer::tcp_connect(peers[i], raw_peer::local_port(ls.s.listening_handles[i]));

		ASSERT_NE(none, client);
		// Accepting waits for the first byte.
		ASSERT_TRUE(raw_peer::send_all(client, wire::frame("agent.ping")));
		ASSERT_EQ(SUCCEED, orv_net_accept(ls.s, ORV_CONNECTION_UNENCRYPTED, 7)) << orv_net_error_text();
		EXPECT_STREQ(peers[i], ls.s.peer_text);
		EXPECT_EQ(1, ls.s.accepted);
		EXPECT_EQ(7, ls.s.time_limit);
		EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, ls.s.connection_kind);

		ASSERT_EQ(23, orv_net_recv(ls.s, 0, 0)) << orv_net_error_text();
		EXPECT_STREQ("agent.ping", ls.s.data);
		ASSERT_EQ(SUCCEED, orv_net_send(ls.s, "1", 1, ORV_NET_SEND_HEADER, 0));

		orv_net_unaccept(ls.s);
		EXPECT_EQ(0, ls.s.accepted);
		EXPECT_EQ(ORV_SOCKET_NONE, ls.s.handle);
		EXPECT_EQ(wire::frame("1"), raw_peer::recv_until_close(client));

		raw_peer::close(client);
	}
}

// The second bind of an address finds it in use and is skipped. (Wine
// reports that conflict as "access denied" instead of "address in use", so
// there the list fails as a whole, as any other bind failure does.)
TEST_F(listening, address_listed_twice_gives_one_handle)
{
	if (raw_peer::running_under_wine())
		GTEST_SKIP() << "Wine reports the bind conflict as WSAEACCES";

	for (const char* list : {"0.0.0.0,0.0.0.0", "127.0.0.1,127.0.0.1"})
	{
		listening_set ls;

		ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.s, list, free_port())) << orv_net_error_text();
		EXPECT_EQ(1, ls.s.listening_count);
	}
}

TEST_F(listening, wildcard_serves_both_families)
{
	listening_set ls;
	unsigned short port = free_port();

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.s, nullptr, port)) << orv_net_error_text();
	EXPECT_EQ(2, ls.s.listening_count);

	for (const char* peer : {"127.0.0.1", "::1"})
	{
		raw_peer::handle client = raw_peer::tcp_connect(peer, port);

		ASSERT_NE(none, client) << peer;
		ASSERT_TRUE(raw_peer::send_all(client, "x"));
		ASSERT_EQ(SUCCEED, orv_net_accept(ls.s, ORV_CONNECTION_UNENCRYPTED, 5)) << orv_net_error_text();
		EXPECT_STREQ(peer, ls.s.peer_text);
		orv_net_unaccept(ls.s);
		raw_peer::close(client);
	}
}

TEST_F(listening, failures)
{
	unsigned short port = 0;
	raw_peer::handle taken = raw_peer::tcp_bind("127.0.0.1", port, true);
	std::string p = std::to_string(port);

	ASSERT_NE(none, taken);

	listening_set ls;

	EXPECT_EQ(FAIL, orv_tcp_listen(ls.s, "127.0.0.1", port));
	EXPECT_EQ("orv_tcp_listen() fatal error: unable to serve on any address [[127.0.0.1]:" + p + "]",
			orv_net_error_text());

	// An element that is not a numeric address fails the whole list, and the
	// handles opened before it are closed again.
	EXPECT_EQ(FAIL, orv_tcp_listen(ls.s, "::1,localhost", 0));
	EXPECT_EQ(0u, std::string(orv_net_error_text()).find("cannot resolve address [[localhost]:0]: ["))
			<< orv_net_error_text();
	EXPECT_EQ(0, ls.s.listening_count);

	raw_peer::close(taken);
}

struct first_byte_case
{
	unsigned accept_set;
	const char* first_bytes;	// null: the peer closes at once
	bool tls_layer;
	int result;
	const char* message;		// "%s" is the peer address
	int kind;
};

std::ostream& operator<<(std::ostream& os, const first_byte_case& c)
{
	return os << "set " << c.accept_set << ", first bytes " << (nullptr != c.first_bytes ? "given" : "none")
			<< (c.tls_layer ? ", TLS layer" : "");
}

class first_byte : public ::testing::TestWithParam<first_byte_case>
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

TEST_P(first_byte, accept_set_decides)
{
	const first_byte_case& c = GetParam();
	std::unique_ptr<fake_tls::installed> tls;

	if (c.tls_layer)
		tls = std::make_unique<fake_tls::installed>();

	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.s, "127.0.0.1", 0));

	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.s.listening_handles[0]));

	ASSERT_NE(none, client);

	if (nullptr != c.first_bytes)
		ASSERT_TRUE(raw_peer::send_all(client, c.first_bytes));
	else
		raw_peer::shutdown_send(client);

	EXPECT_EQ(c.result, orv_net_accept(ls.s, c.accept_set, 5));

	if (SUCCEED == c.result)
	{
		EXPECT_EQ(c.kind, ls.s.connection_kind);
		EXPECT_EQ(1, ls.s.accepted);
		// A TLS handshake got the accept set.
		if (ORV_CONNECTION_PSK == c.kind)
		{
			EXPECT_EQ(c.accept_set, fake_tls::log().accept_set);
		}
	}
	else
	{
		char message[256];

		std::snprintf(message, sizeof(message), c.message, "127.0.0.1");
		EXPECT_STREQ(message, orv_net_error_text());
		// The refused connection is ended at once.
		EXPECT_EQ(0, ls.s.accepted);
		EXPECT_EQ(ORV_SOCKET_NONE, ls.s.handle);
	}

	orv_net_unaccept(ls.s);
	raw_peer::close(client);
}

INSTANTIATE_TEST_SUITE_P(cases, first_byte, ::testing::Values(
		first_byte_case{ORV_CONNECTION_UNENCRYPTED, "key\n", false, SUCCEED, "", ORV_CONNECTION_UNENCRYPTED},
		first_byte_case{ORV_CONNECTION_UNENCRYPTED, nullptr, false, SUCCEED, "", ORV_CONNECTION_UNENCRYPTED},
		first_byte_case{ORV_CONNECTION_UNENCRYPTED, "\x16\x03\x01", false, FAIL,
				"from %s: TLS connections are not allowed", 0},
		first_byte_case{ORV_CONNECTION_PSK, "key\n", true, FAIL, "from %s: unencrypted connections are not allowed", 0},
		first_byte_case{ORV_CONNECTION_CERT, nullptr, true, FAIL, "from %s: unencrypted connections are not allowed", 0},
		first_byte_case{ORV_CONNECTION_PSK | ORV_CONNECTION_CERT, "\x16\x03\x01", false, FAIL,
				"from %s: TLS support is not available", 0},
		first_byte_case{ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK, "\x16\x03\x01", true, SUCCEED, "",
				ORV_CONNECTION_PSK},
		first_byte_case{ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK, "key", true, SUCCEED, "",
				ORV_CONNECTION_UNENCRYPTED}));

// Each thread's copy of the listening set accepts on the shared handles with
// buffers of its own.
TEST_F(listening, copy_of_the_listening_set)
{
	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.s, "127.0.0.1", 0));
	orv_net_set_timeout(ls.s, 3);

	orv_connection copy;

	orv_net_copy_listening(copy, ls.s);
	EXPECT_EQ(1, copy.listening_count);
	EXPECT_EQ(ls.s.listening_handles[0], copy.listening_handles[0]);
	EXPECT_EQ(3, copy.time_limit);

	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.s.listening_handles[0]));

	ASSERT_NE(none, client);
	ASSERT_TRUE(raw_peer::send_all(client, "plain"));
	ASSERT_EQ(SUCCEED, orv_net_accept(copy, ORV_CONNECTION_UNENCRYPTED, 5)) << orv_net_error_text();
	ASSERT_EQ(5, orv_net_recv(copy, 0, 0));
	EXPECT_EQ(copy.static_area, copy.data);
	EXPECT_STREQ("plain", copy.data);
	EXPECT_EQ(0, ls.s.accepted);

	orv_net_close(copy);
	EXPECT_EQ("", raw_peer::recv_until_close(client));
	raw_peer::close(client);
}

}
