// Connected UDP sockets against a raw UDP peer.
#include "orvcomms.h"
#include "testutil/raw_peer.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using raw_peer::none;

// Gives each test a connected UDP socket s and a raw peer on the same loopback address; the port
// filled in by udp_bind tells s where to connect.
class dgram : public ::testing::TestWithParam<const char*>
{
protected:
	void SetUp() override
	{
		raw_peer::startup();
		peer = raw_peer::udp_bind(ip(), port);
		ASSERT_NE(none, peer);
		ASSERT_EQ(SUCCEED, orv_dgram_connect(s, nullptr, ip(), port, 10)) << orv_net_error_text();
	}

	void TearDown() override
	{
		orv_dgram_close(s);
		raw_peer::close(peer);
	}

	static const char* ip() { return GetParam(); }

	orv_connection s;
	raw_peer::handle peer = none;
	unsigned short port = 0;
};

TEST_P(dgram, send_and_receive)
{
	std::string request(48, '\0');

	request[0] = 0x1b;
	ASSERT_EQ(SUCCEED, orv_dgram_send(s, request.data(), request.size(), 0)) << orv_net_error_text();

	unsigned short from = 0;

	// The peer learns the sender's port here and needs it to address its answers.
	ASSERT_EQ(request, raw_peer::udp_recv_from(peer, from));

	// With 2047 bytes the datagram and its terminating null still fit the static area; one more
	// byte needs a dynamic buffer. The empty datagram follows the largest on the same connection,
	// so it also shows the return to the static area, and it counts as a success with length 0.
	struct
	{
		std::string datagram;
		int buffer_kind;
	} answers[] = {
		{wire::pattern(48), ORV_BUFFER_STATIC},
		{wire::pattern(2047), ORV_BUFFER_STATIC},
		{wire::pattern(2048), ORV_BUFFER_DYNAMIC},
		{wire::pattern(30000), ORV_BUFFER_DYNAMIC},
		{"", ORV_BUFFER_STATIC},
	};

	for (const auto& a : answers)
	{
		ASSERT_TRUE(raw_peer::udp_send_to(peer, ip(), from, a.datagram));
		ASSERT_EQ(SUCCEED, orv_dgram_recv(s, 0)) << orv_net_error_text();
		EXPECT_EQ(a.datagram.size(), s.received_length);
		EXPECT_EQ(a.datagram, std::string(s.data, s.received_length));
		EXPECT_EQ('\0', s.data[s.received_length]);
		EXPECT_EQ(a.buffer_kind, s.buffer_kind);
	}
}

TEST_P(dgram, receive_time_limit)
{
	// Clears any time-out left by earlier calls, so that the flag read below comes from this
	// receive.
	orv_timeout_clear();
	EXPECT_EQ(FAIL, orv_dgram_recv(s, 1));
	EXPECT_EQ(0u, std::string(orv_net_error_text()).find("recvfrom() failed: ")) << orv_net_error_text();
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
}

INSTANTIATE_TEST_SUITE_P(loopback, dgram, ::testing::Values("127.0.0.1", "::1"));

TEST(dgram_connect, unresolvable_host)
{
	orv_connection s;

	EXPECT_EQ(FAIL, orv_dgram_connect(s, nullptr, "no-such-host.invalid", 123, 5));
	EXPECT_STREQ("cannot resolve [no-such-host.invalid]", orv_net_error_text());
}

}
