// A failed accept() of one connection: a peer that reset its connection
// before it was taken costs the accepting thread nothing, and the wait goes
// on to the next connection at once; a failure of the listening socket or of
// the system fails the accept with its text, with no connection taken.
#include "comms_internal.h"
#include "comms_os.h"
#include "orvcomms.h"
#include "testutil/raw_peer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using raw_peer::none;

// The fake accept() fails once with this code, as the system's does: no
// socket, the code as the thread's last error. The connection that is
// waiting stays queued, the next one the system would hand out.
thread_local int next_failure = 0;
thread_local int calls = 0;

orv_socket_handle failing_accept(orv_socket_handle listening, orv_net_address& peer, bool& nonblocking)
{
	calls++;

	if (0 != next_failure)
	{
		raw_peer::set_last_error(next_failure);
		next_failure = 0;
		peer.length = 0;
		return ORV_SOCKET_NONE;
	}

	return comms_os::accept(listening, peer, nonblocking);
}

struct accept_failure
{
	raw_peer::error_code error;
	bool transient;
};

void PrintTo(const accept_failure& c, std::ostream* os)
{
	*os << c.error.name;
}

class accept_errors : public ::testing::TestWithParam<accept_failure>
{
protected:
	void SetUp() override
	{
		raw_peer::startup();
		net_set_accept_call(failing_accept);
		calls = 0;
		ASSERT_EQ(SUCCEED, orv_tcp_listen(listener, "127.0.0.1", 0)) << orv_net_error_text();
	}

	void TearDown() override { net_set_accept_call(nullptr); }

	orv_listener listener;
	orv_connection s;
};

TEST_P(accept_errors, only_a_lasting_failure_fails_the_accept)
{
	const accept_failure& c = GetParam();
	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(listener.handles[0]));

	ASSERT_NE(none, client);
	ASSERT_TRUE(raw_peer::send_all(client, "k\n"));

	next_failure = c.error.code;

	const int rc = orv_net_accept(listener, s, {ORV_CONNECTION_UNENCRYPTED, 5});

	if (c.transient)
	{
		// The connection behind the one that was reset is taken at once.
		ASSERT_EQ(SUCCEED, rc) << orv_net_error_text();
		EXPECT_STREQ("127.0.0.1", orv_net_peer_text(s));
		EXPECT_EQ(2, calls);
	}
	else
	{
		// No connection was taken: the listener's pause is for this.
		ASSERT_EQ(FAIL, rc);
		EXPECT_EQ(std::string("accept() failed: ") + comms_os::error_text(c.error.code), orv_net_error_text());
		EXPECT_STREQ("", orv_net_peer_text(s));
		EXPECT_EQ(1, calls);

		// The listening socket serves the next accept.
		ASSERT_EQ(SUCCEED, orv_net_accept(listener, s, {ORV_CONNECTION_UNENCRYPTED, 5})) << orv_net_error_text();
	}

	orv_net_unaccept(s);
	raw_peer::close(client);
}

std::vector<accept_failure> failures()
{
	std::vector<accept_failure> all;

	for (const raw_peer::error_code& e : raw_peer::accept_transient_errors())
		all.push_back({e, true});

	for (const raw_peer::error_code& e : raw_peer::accept_lasting_errors())
		all.push_back({e, false});

	return all;
}

INSTANTIATE_TEST_SUITE_P(codes, accept_errors, ::testing::ValuesIn(failures()),
		[](const ::testing::TestParamInfo<accept_failure>& info) { return std::string(info.param.error.name); });

}  // namespace
