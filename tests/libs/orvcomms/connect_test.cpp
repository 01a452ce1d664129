// Connecting: failures and their messages, source addresses, the TLS client
// seam.
#include "orvcomms.h"
#include "testutil/fake_tls.h"
#include "testutil/raw_peer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using raw_peer::none;

// Builds the expected error text. The format must take host, port and reason in this order, with
// %hu for the port.
std::string text(const char* fmt, const char* host, unsigned short port, const char* reason)
{
	char buf[512];

	std::snprintf(buf, sizeof(buf), fmt, host, port, reason);

	return buf;
}

// Failing connects, run once for IPv4 and once for IPv6 loopback.
class connect_failure : public ::testing::TestWithParam<const char*>
{
protected:
	void SetUp() override { raw_peer::startup(); }

	static const char* ip() { return GetParam(); }

	orv_connection s;
};

TEST_P(connect_failure, port_without_listener_is_refused)
{
	// Port 0 lets the system choose; tcp_bind stores the chosen port here for the connect.
	unsigned short port = 0;
	// Bound but not listening: the port stays ours and refuses connections.
	raw_peer::handle bound = raw_peer::tcp_bind(ip(), port, false);

	ASSERT_NE(none, bound);
	EXPECT_EQ(FAIL, orv_net_connect(s, nullptr, ip(), port, 10, ORV_CONNECTION_UNENCRYPTED, nullptr, nullptr));
	EXPECT_EQ(text("cannot connect to [[%s]:%hu]: %s", ip(), port, "Connection refused."), orv_net_error_text());
	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);

	raw_peer::close(bound);
}

TEST_P(connect_failure, peer_that_does_not_answer_times_out)
{
	unsigned short port = 0;
	// A listener whose queue is full drops further connection requests.
	raw_peer::handle listener = raw_peer::tcp_bind(ip(), port, true, 0);

	ASSERT_NE(none, listener);

	// The three started connects take up the listener's queue, which nobody empties by accepting,
	// so the tested connect gets no answer. They stay open until the checks are done, as closing
	// them earlier could free a place.
	raw_peer::handle fillers[] = {raw_peer::tcp_connect_started(ip(), port), raw_peer::tcp_connect_started(ip(), port),
			raw_peer::tcp_connect_started(ip(), port)};

	EXPECT_EQ(FAIL, orv_net_connect(s, nullptr, ip(), port, 1, ORV_CONNECTION_UNENCRYPTED, nullptr, nullptr));
	EXPECT_EQ(text("cannot connect to [[%s]:%hu]: %s", ip(), port, "A connection timeout occurred."),
			orv_net_error_text());
	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);

	for (raw_peer::handle h : fillers)
		raw_peer::close(h);
	raw_peer::close(listener);
}

INSTANTIATE_TEST_SUITE_P(loopback, connect_failure, ::testing::Values("127.0.0.1", "::1"));

TEST(connect, messages_before_any_connection)
{
	orv_connection s;

	// The expected messages come from steps before the TCP connect, so nothing has to listen on
	// port 1. The PSK rows show that an empty and a null first TLS argument are refused alike.
	struct
	{
		const char* source;
		const char* host;
		int kind;
		const char* tls_arg1;
		const char* message;
	} cases[] = {
		{nullptr, "no-such-host.invalid", ORV_CONNECTION_UNENCRYPTED, nullptr, "cannot resolve [no-such-host.invalid]"},
		{"not-an-address", "127.0.0.1", ORV_CONNECTION_UNENCRYPTED, nullptr,
			"invalid source IP address [not-an-address]"},
		{nullptr, "127.0.0.1", ORV_CONNECTION_PSK, "", "cannot connect with PSK: PSK not available"},
		{nullptr, "127.0.0.1", ORV_CONNECTION_PSK, nullptr, "cannot connect with PSK: PSK not available"},
	};

	for (const auto& c : cases)
	{
		EXPECT_EQ(FAIL, orv_net_connect(s, c.source, c.host, 1, 5, c.kind, c.tls_arg1, nullptr));
		EXPECT_STREQ(c.message, orv_net_error_text());
		EXPECT_EQ(ORV_SOCKET_NONE, s.handle);
	}

	// A kind that does not exist is an internal error.
	EXPECT_EQ(FAIL, orv_net_connect(s, nullptr, "127.0.0.1", 1, 5, 3, nullptr, nullptr));
}

class connect_to_listener : public ::testing::Test
{
protected:
	void SetUp() override
	{
		raw_peer::startup();
		listener = raw_peer::tcp_bind("127.0.0.1", port, true);
		// A fatal failure here skips the test body, but TearDown still runs.
		ASSERT_NE(none, listener);
	}

	void TearDown() override
	{
		// The tests below leave s without a handle, so this close has to cope with a connection
		// that is already closed.
		orv_net_close(s);
		raw_peer::close(listener);
	}

	orv_connection s;
	raw_peer::handle listener = none;
	unsigned short port = 0;
};

TEST_F(connect_to_listener, from_a_source_address)
{
	ASSERT_EQ(SUCCEED, orv_net_connect(s, "127.0.0.1", "127.0.0.1", port, 5, ORV_CONNECTION_UNENCRYPTED, nullptr,
			nullptr)) << orv_net_error_text();

	// A source of the other family cannot be bound.
	EXPECT_EQ(FAIL, orv_net_connect(s, "::1", "127.0.0.1", port, 5, ORV_CONNECTION_UNENCRYPTED, nullptr, nullptr));
	// The rest of the message is the reason for the failed bind, so just the prefix is compared.
	EXPECT_EQ(0u, std::string(orv_net_error_text()).find("bind() failed: ")) << orv_net_error_text();
	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);
}

TEST_F(connect_to_listener, tls_without_tls_layer)
{
	// The system completes the TCP connection from the listener's queue without an accept, so the
	// connect reaches the TLS step and fails there.
	EXPECT_EQ(FAIL, orv_net_connect(s, nullptr, "127.0.0.1", port, 5, ORV_CONNECTION_CERT, nullptr, nullptr));
	EXPECT_EQ(text("TCP successful, cannot establish TLS to [[%s]:%hu]: %s", "127.0.0.1", port,
			"TLS support is not available"), orv_net_error_text());
	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);
}

TEST_F(connect_to_listener, failed_tls_handshake)
{
	fake_tls::installed tls;

	// "refuse" makes the fake layer fail the handshake; its log then shows that the connection
	// kind and the second TLS argument were handed over unchanged.
	EXPECT_EQ(FAIL, orv_net_connect(s, nullptr, "127.0.0.1", port, 5, ORV_CONNECTION_CERT, "refuse", "subject"));
	EXPECT_EQ(ORV_CONNECTION_CERT, fake_tls::log().kind);
	EXPECT_EQ("subject", fake_tls::log().arg2);
	EXPECT_EQ(text("TCP successful, cannot establish TLS to [[%s]:%hu]: %s", "127.0.0.1", port,
			"handshake refused"), orv_net_error_text());
	// The TCP connection was already up, so a failed handshake must also close it.
	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);
}

}
