// No socket of the library reaches a command that the program starts: the
// listening, connected, accepted and datagram sockets are all kept from
// child processes (not inheritable on Windows, close-on-exec natively).
#include "orvcomms.h"
#include "testutil/raw_peer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* loopback = "127.0.0.1";

enum class socket_kind
{
	listening,
	connected,
	accepted,
	datagram
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct inherit_case
{
	const char* name;
	socket_kind kind;
};

class socket_inheritance : public ::testing::TestWithParam<inherit_case>
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

TEST_P(socket_inheritance, is_kept_from_child_processes)
{
	orv_listener listener;
	orv_connection connected;
	orv_connection accepted;
	raw_peer::handle raw_listener = raw_peer::none;
	raw_peer::handle raw_client = raw_peer::none;
	unsigned short port = 0;
	// The one library socket under test; the raw peer sockets are helpers and are not checked.
	orv_socket_handle checked = ORV_SOCKET_NONE;

	switch (GetParam().kind)
	{
		// Both kinds need a library listener. The raw bind starts from port 0 to learn a free port
		// number, which the listener then takes over.
		case socket_kind::listening:
		case socket_kind::accepted:
			raw_listener = raw_peer::tcp_bind(loopback, port, false);
			ASSERT_NE(raw_peer::none, raw_listener);
			// The port is free once the raw socket goes.
			raw_peer::close(raw_listener);
			ASSERT_EQ(SUCCEED, orv_tcp_listen(listener, loopback, port)) << orv_net_error_text();
			checked = listener.handles[0];

			if (socket_kind::accepted == GetParam().kind)
			{
				raw_client = raw_peer::tcp_connect(loopback, port);
				ASSERT_NE(raw_peer::none, raw_client);
				ASSERT_TRUE(raw_peer::send_all(raw_client, "x"));
				ASSERT_EQ(SUCCEED, orv_net_accept(listener, accepted, {ORV_CONNECTION_UNENCRYPTED, 5}))
						<< orv_net_error_text();
				// Replaces the listener's handle, which the listening case already covers.
				checked = accepted.handle;
			}
			break;
		case socket_kind::connected:
			// This raw socket stays open as the peer. The system completes a TCP connection from
			// the listen queue, so nothing has to accept it.
			raw_listener = raw_peer::tcp_bind(loopback, port, true);
			ASSERT_NE(raw_peer::none, raw_listener);
			ASSERT_EQ(SUCCEED, orv_net_connect(connected, nullptr, loopback, port, 5, ORV_CONNECTION_UNENCRYPTED,
					nullptr, nullptr)) << orv_net_error_text();
			checked = connected.handle;
			break;
		case socket_kind::datagram:
			// Connecting a datagram socket only fixes its peer address, so no receiver is set up
			// on port 9.
			ASSERT_EQ(SUCCEED, orv_dgram_connect(connected, nullptr, loopback, 9, 5)) << orv_net_error_text();
			checked = connected.handle;
			break;
	}

	// Rules out a verdict on a handle that was never opened.
	ASSERT_NE(ORV_SOCKET_NONE, checked);
	EXPECT_FALSE(raw_peer::inherited_by_children(checked));

	raw_peer::close(raw_client);

	// The listening and accepted cases closed this handle earlier; closing it again could hit a
	// socket that has since been given the same number.
	if (socket_kind::connected == GetParam().kind)
		raw_peer::close(raw_listener);
}

constexpr inherit_case inherit_cases[] = {
	{"listening", socket_kind::listening},
	{"connected", socket_kind::connected},
	{"accepted", socket_kind::accepted},
	{"datagram", socket_kind::datagram},
};

INSTANTIATE_TEST_SUITE_P(cases, socket_inheritance, ::testing::ValuesIn(inherit_cases),
		[](const ::testing::TestParamInfo<inherit_case>& info) { return std::string(info.param.name); });
}  // namespace
