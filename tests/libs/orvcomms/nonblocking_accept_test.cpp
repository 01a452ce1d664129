// A connection that the system hands over in its listening socket's
// non-blocking mode, as Windows does, behaves as a blocking one with the
// system's time-outs would: a read or write that finds the socket not ready
// waits for it within the time limit, and a limit that passes ends the call
// with the time-out's own messages. The accept here stands for the system's
// documented rule: the accepted socket comes non-blocking, and says so.
#include "comms_internal.h"
#include "comms_os.h"
#include "orvcomms.h"
#include "orvcommon.h"
#include "testutil/raw_peer.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace
{

using raw_peer::none;

orv_socket_handle nonblocking_accept(orv_socket_handle listening, orv_net_address& peer, bool& nonblocking)
{
	orv_socket_handle h = comms_os::accept(listening, peer, nonblocking);

	if (ORV_SOCKET_NONE != h)
		nonblocking = raw_peer::set_nonblocking(h);

	return h;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The call fails with the message once the time limit of 1 s has passed, not
// at once, and leaves the timed-out mark.
template <typename call>
void expect_timed_out_after_the_limit(call c, const char* message)
{
	const auto start = std::chrono::steady_clock::now();

	EXPECT_EQ(FAIL, c());

	const double waited = seconds_since(start);

	EXPECT_STREQ(message, orv_net_error_text());
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
	EXPECT_GE(waited, 0.9);
	EXPECT_LT(waited, 2.0);
}

// What a peer sends, in two parts with a pause before each, and what the
// connection then receives.
struct late_request
{
	const char* name;
	unsigned accept_set;
	int first_pause_ms;
	std::string first;
	int second_pause_ms;
	std::string second;
	std::string received;
};

void PrintTo(const late_request& c, std::ostream* os)
{
	*os << c.name;
}

class nonblocking_accept_test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		raw_peer::startup();
		net_set_accept_call(nonblocking_accept);
		ASSERT_EQ(SUCCEED, orv_tcp_listen(listener, "127.0.0.1", 0)) << orv_net_error_text();
		client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(listener.handles[0]));
		ASSERT_NE(none, client);
	}

	void TearDown() override
	{
		net_set_accept_call(nullptr);
		orv_net_unaccept(s);
		raw_peer::close(client);
	}

	orv_listener listener;
	orv_connection s;
	raw_peer::handle client = none;
};

class late_requests : public nonblocking_accept_test, public ::testing::WithParamInterface<late_request>
{
};

TEST_P(late_requests, wait_for_the_peer_within_the_time_limit)
{
	const late_request& c = GetParam();
	std::thread peer([this, &c]() {
		std::this_thread::sleep_for(std::chrono::milliseconds(c.first_pause_ms));
		raw_peer::send_all(client, c.first);
		std::this_thread::sleep_for(std::chrono::milliseconds(c.second_pause_ms));
		raw_peer::send_all(client, c.second);
	});
	const int accepted = orv_net_accept(listener, s, {c.accept_set, 5});
	const std::string error = orv_net_error_text();
	const long long received = SUCCEED == accepted ? orv_net_recv(s, 0, 0) : FAIL;

	peer.join();
	ASSERT_EQ(SUCCEED, accepted) << error;
	EXPECT_TRUE(s.nonblocking);
	ASSERT_NE(FAIL, received) << orv_net_error_text();
	EXPECT_EQ(c.received, std::string(s.data, s.received_length));
}

const late_request late_request_cases[] = {
	{"first_byte_late", ORV_CONNECTION_UNENCRYPTED, 300, wire::frame("agent.ping"), 0, "", "agent.ping"},
	{"first_byte_late_where_tls_is_allowed", ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK, 300,
			wire::frame("agent.ping"), 0, "", "agent.ping"},
	{"body_late", ORV_CONNECTION_UNENCRYPTED, 0, wire::header(10), 300, "agent.ping", "agent.ping"},
	{"body_late_where_tls_is_allowed", ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_CERT, 0, wire::header(10), 300,
			"agent.ping", "agent.ping"},
};

INSTANTIATE_TEST_SUITE_P(nonblocking_accept, late_requests, ::testing::ValuesIn(late_request_cases),
		[](const ::testing::TestParamInfo<late_request>& info) { return std::string(info.param.name); });

// A peer that sends nothing: the first read fails once the limit has passed,
// not at once, with the text of a blocking read's time-out.
TEST_F(nonblocking_accept_test, a_silent_peer_times_out_after_the_limit)
{
	const auto start = std::chrono::steady_clock::now();

	EXPECT_EQ(FAIL, orv_net_accept(listener, s, {ORV_CONNECTION_UNENCRYPTED, 1}));

	const double waited = seconds_since(start);

	EXPECT_EQ(std::string("from 127.0.0.1: reading first byte from connection failed: ") +
			comms_os::error_text(comms_os::timed_out_error()), orv_net_error_text());
	EXPECT_GE(waited, 0.9);
	EXPECT_LT(waited, 2.0);
}

// A peer that stops half-way through its request.
TEST_F(nonblocking_accept_test, a_peer_that_stops_times_out_after_the_limit)
{
	ASSERT_TRUE(raw_peer::send_all(client, wire::header(5) + "ab"));
	ASSERT_EQ(SUCCEED, orv_net_accept(listener, s, {ORV_CONNECTION_UNENCRYPTED, 1})) << orv_net_error_text();
	expect_timed_out_after_the_limit([this]() { return orv_net_recv(s, 0, 0); }, "ORV_TCP_READ() timed out");
}

// A peer that reads nothing of a large answer: the write waits for room
// until the limit passes.
TEST_F(nonblocking_accept_test, a_peer_that_reads_nothing_times_the_answer_out_after_the_limit)
{
	ASSERT_TRUE(raw_peer::send_all(client, wire::frame("agent.ping")));
	ASSERT_EQ(SUCCEED, orv_net_accept(listener, s, {ORV_CONNECTION_UNENCRYPTED, 1})) << orv_net_error_text();
	ASSERT_NE(FAIL, orv_net_recv(s, 0, 0)) << orv_net_error_text();

	const std::string answer(64 << 20, 'x');

	expect_timed_out_after_the_limit(
			[this, &answer]() { return orv_net_send(s, answer.data(), answer.size(), ORV_NET_SEND_HEADER, 0); },
			"ORV_TCP_WRITE() timed out");
}

// The TLS layer's own socket calls rely on blocking ones with the system's
// time-outs: a handshake gets the connection in blocking mode.
TEST_F(nonblocking_accept_test, a_tls_handshake_gets_a_blocking_connection)
{
	static bool was_nonblocking;

	was_nonblocking = true;
	orv_net_install_tls({nullptr, [](orv_connection& c, unsigned, std::string& error) {
		was_nonblocking = c.nonblocking;
		error = "handshake seen";
		return FAIL;
	}});
	ASSERT_TRUE(raw_peer::send_all(client, std::string(1, '\x16')));

	EXPECT_EQ(FAIL, orv_net_accept(listener, s, {ORV_CONNECTION_PSK, 5}));
	EXPECT_STREQ("from 127.0.0.1: handshake seen", orv_net_error_text());
	EXPECT_FALSE(was_nonblocking);
	orv_net_install_tls({nullptr, nullptr});
}

}
