// Sending and receiving over real loopback connections, against a raw peer.
#include "orvcomms.h"
#include "testutil/fake_tls.h"
#include "testutil/raw_peer.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

using raw_peer::none;

// The library connects to a raw listener; the raw side of the connection is
// peer.
class tcp : public ::testing::TestWithParam<const char*>
{
protected:
	void SetUp() override
	{
		raw_peer::startup();
		listener = raw_peer::tcp_bind(ip(), port, true);
		ASSERT_NE(none, listener);
		ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, ip(), port, 10, ORV_CONNECTION_UNENCRYPTED, nullptr,
				nullptr)) << orv_net_error_text();
		peer = raw_peer::tcp_accept(listener);
		ASSERT_NE(none, peer);
	}

	void TearDown() override
	{
		orv_net_close(s);
		raw_peer::close(peer);
		raw_peer::close(listener);
	}

	static const char* ip() { return GetParam(); }

	orv_connection s;
	raw_peer::handle listener = none;
	raw_peer::handle peer = none;
	unsigned short port = 0;
};

TEST_P(tcp, connect_fills_the_record)
{
	EXPECT_STREQ(ip(), orv_net_peer_text(s));
	EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, s.connection_kind);
	EXPECT_EQ(10, s.time_limit);
	EXPECT_NE(ORV_SOCKET_NONE, s.handle);
}

TEST_P(tcp, framed_round_trip)
{
	// Larger than the first write block, so that the body continues after it.
	std::string question = wire::pattern(40000);

	ASSERT_EQ(SUCCEED, orv_net_send(s, question.data(), question.size(), ORV_NET_SEND_HEADER, 0))
			<< orv_net_error_text();
	EXPECT_EQ(wire::frame(question), raw_peer::recv_exact(peer, 13 + question.size()));

	std::string answer = wire::pattern(3000, 7);

	ASSERT_TRUE(raw_peer::send_all(peer, wire::frame(answer)));
	ASSERT_EQ(3013, orv_net_recv(s, 0, 0)) << orv_net_error_text();
	EXPECT_EQ(answer, std::string(s.data, s.received_length));
	EXPECT_EQ(ORV_BUFFER_DYNAMIC, s.buffer_kind);

	// An empty body is a header alone.
	ASSERT_EQ(SUCCEED, orv_net_send(s, "", 0, ORV_NET_SEND_HEADER, 0));
	EXPECT_EQ(wire::header(0), raw_peer::recv_exact(peer, 13));
	ASSERT_TRUE(raw_peer::send_all(peer, wire::header(0)));
	EXPECT_EQ(13, orv_net_recv(s, 0, 0));
	EXPECT_EQ(0u, s.received_length);
	EXPECT_STREQ("", s.data);
}

TEST_P(tcp, plain_text)
{
	ASSERT_EQ(SUCCEED, orv_net_send(s, "agent.ping\n", 11, 0, 0));
	EXPECT_EQ("agent.ping\n", raw_peer::recv_exact(peer, 11));

	ASSERT_TRUE(raw_peer::send_all(peer, "agent.ping\n"));
	ASSERT_EQ(11, orv_net_recv(s, 0, 0)) << orv_net_error_text();
	EXPECT_STREQ("agent.ping\n", s.data);
	EXPECT_EQ(ORV_BUFFER_STATIC, s.buffer_kind);

	// Sent in pieces and read until the peer closes.
	std::string all;

	for (int i = 0; i < 20; i++)
	{
		std::string piece = wire::pattern(997, static_cast<size_t>(i));

		ASSERT_TRUE(raw_peer::send_all(peer, piece));
		all += piece;
	}

	raw_peer::shutdown_send(peer);
	ASSERT_EQ(static_cast<long long>(all.size()), orv_net_recv(s, ORV_NET_RECV_UNTIL_CLOSE, 0))
			<< orv_net_error_text();
	EXPECT_EQ(all, std::string(s.data, s.received_length));
}

TEST_P(tcp, body_shorter_than_announced)
{
	ASSERT_TRUE(raw_peer::send_all(peer, wire::header(100) + "abc"));
	raw_peer::shutdown_send(peer);

	EXPECT_EQ(FAIL, orv_net_recv(s, 0, 0));
	EXPECT_EQ(std::string("Message from ") + ip() + " is shorter than expected 100 bytes. Message ignored.",
			orv_net_error_text());
	EXPECT_EQ(0u, s.received_length);
}

TEST_P(tcp, body_longer_than_announced)
{
	ASSERT_TRUE(raw_peer::send_all(peer, wire::header(3) + "abc" + "0123456789"));

	EXPECT_EQ(FAIL, orv_net_recv(s, 0, 0));
	EXPECT_EQ(std::string("Message from ") + ip() + " is longer than expected 3 bytes. Message ignored.",
			orv_net_error_text());
}

TEST_P(tcp, receive_time_limit_sets_the_timed_out_mark)
{
	// A read in time clears the mark.
	orv_timeout_set();
	ASSERT_TRUE(raw_peer::send_all(peer, "ping"));
	ASSERT_EQ(4, orv_net_recv(s, 0, 1));
	EXPECT_EQ(1, s.time_limit);
	EXPECT_EQ(FAIL, orv_timeout_passed());

	// The peer sends nothing more.
	EXPECT_EQ(FAIL, orv_net_recv(s, 0, 1));
	EXPECT_STREQ("ORV_TCP_READ() timed out", orv_net_error_text());
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
}

TEST_P(tcp, line_reading)
{
	std::string medium = wire::pattern(3000);
	std::string longer = wire::pattern(70000, 3);

	ASSERT_TRUE(raw_peer::send_all(peer, "first\r\nsecond\n\n" + medium + "\r\n" + longer + "\r\nx\rlast"));
	raw_peer::shutdown_send(peer);

	// The longest line is cut at 65536 bytes; a carriage return counts as a
	// line end only before a line feed.
	const std::string expected[] = {"first", "second", "", medium, longer.substr(0, 65536), "x\rlast"};

	for (const std::string& line : expected)
	{
		const char* got = orv_net_recv_line(s);

		ASSERT_NE(nullptr, got) << orv_net_error_text();
		EXPECT_EQ(line, got);
		EXPECT_EQ(line.size(), s.received_length);
	}

	EXPECT_EQ(nullptr, orv_net_recv_line(s));
	EXPECT_EQ(nullptr, orv_net_recv_line(s));
}

// No signal or crash: the write fails (or, where the system keeps quiet about
// the closed peer, runs into its time limit).
TEST_P(tcp, sending_to_a_closed_peer_fails)
{
	raw_peer::close(peer);
	peer = none;

	std::string block(1 << 20, 'x');
	int rc = SUCCEED;

	for (int i = 0; i < 256 && SUCCEED == rc; i++)
		rc = orv_net_send(s, block.data(), block.size(), 0, 2);

	EXPECT_EQ(FAIL, rc);

	std::string error = orv_net_error_text();

	EXPECT_TRUE(0 == error.find("ORV_TCP_WRITE() failed: ") || "ORV_TCP_WRITE() timed out" == error) << error;
}

TEST_P(tcp, close_ends_the_connection)
{
	orv_net_close(s);

	EXPECT_EQ(ORV_SOCKET_NONE, s.handle);
	EXPECT_EQ("", raw_peer::recv_until_close(peer));
}

TEST_P(tcp, deadline_bounds_a_peer_that_trickles)
{
	// One byte every 20 ms, never a line end: each read succeeds at once, so
	// only the deadline ends the line.
	std::atomic<bool> stop{false};
	std::thread trickle([&] {
		while (!stop && raw_peer::send_all(peer, "x"))
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
	});
	const auto start = std::chrono::steady_clock::now();

	orv_net_set_deadline(s, orv_clock_elapsed_seconds() + 0.5);
	EXPECT_EQ(nullptr, orv_net_recv_line(s));
	EXPECT_STREQ("ORV_TCP_READ() timed out", orv_net_error_text());
	EXPECT_EQ(SUCCEED, orv_timeout_passed());

	char byte;

	EXPECT_EQ(FAIL, orv_net_read(s, &byte, 1));
	EXPECT_EQ(FAIL, orv_net_send(s, "x", 1, 0, 0));
	EXPECT_STREQ("ORV_TCP_WRITE() timed out", orv_net_error_text());

	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	stop = true;
	trickle.join();
	// The per-read limit is 10 s; the deadline ends everything much sooner.
	EXPECT_LT(seconds, 5.0);
}

TEST_P(tcp, reads_before_the_deadline_go_through)
{
	char buffer[16];

	orv_net_set_deadline(s, orv_clock_elapsed_seconds() + 10);
	ASSERT_TRUE(raw_peer::send_all(peer, "abc"));
	ASSERT_EQ(3, orv_net_read(s, buffer, sizeof(buffer))) << orv_net_error_text();
	EXPECT_EQ("abc", std::string(buffer, 3));
	raw_peer::shutdown_send(peer);
	EXPECT_EQ(0, orv_net_read(s, buffer, sizeof(buffer)));
}

// The raw transfers under a TLS session: bytes, the peer's end, and each kind
// of failure told apart, with the timed-out mark set only for a passed time.
TEST_P(tcp, raw_transfers_tell_their_outcomes_apart)
{
	char buffer[16];

	EXPECT_FALSE(raw_peer::sends_at_once(s.handle));
	orv_net_send_at_once(s);
	EXPECT_TRUE(raw_peer::sends_at_once(s.handle));

	orv_timeout_clear();
	ASSERT_EQ(3, orv_net_raw_write(s, "abc", 3));
	EXPECT_EQ("abc", raw_peer::recv_exact(peer, 3));
	ASSERT_TRUE(raw_peer::send_all(peer, "xy"));
	ASSERT_EQ(2, orv_net_raw_read(s, buffer, sizeof(buffer)));
	EXPECT_EQ("xy", std::string(buffer, 2));
	EXPECT_EQ(FAIL, orv_timeout_passed());

	// The connection's deadline: a read waits for data until it passes; a
	// write after it does not start.
	orv_net_set_deadline(s, orv_clock_elapsed_seconds() + 0.2);
	EXPECT_EQ(ORV_NET_RAW_AGAIN, orv_net_raw_read(s, buffer, sizeof(buffer)));
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
	orv_timeout_clear();
	EXPECT_EQ(ORV_NET_RAW_AGAIN, orv_net_raw_write(s, "z", 1));
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
	orv_net_set_deadline(s, 0);

	// Any other failure: no socket at all.
	orv_connection none_open;

	orv_timeout_clear();

	EXPECT_EQ(ORV_NET_RAW_FAILED, orv_net_raw_read(none_open, buffer, sizeof(buffer)));
	EXPECT_EQ(ORV_NET_RAW_FAILED, orv_net_raw_write(none_open, "z", 1));
	EXPECT_EQ(FAIL, orv_timeout_passed());
}

TEST_P(tcp, raw_read_tells_a_reset_from_a_time_out)
{
	// Wine hands a reset connection's receive on as the peer's orderly close.
	if (raw_peer::running_under_wine())
		GTEST_SKIP() << "Wine reports a reset connection as closed";

	char buffer[16];

	orv_timeout_clear();
	raw_peer::close_with_reset(peer);
	peer = none;
	EXPECT_EQ(ORV_NET_RAW_RESET, orv_net_raw_read(s, buffer, sizeof(buffer)));
	EXPECT_EQ(FAIL, orv_timeout_passed());
}

// Last on its connection: after a receive that timed out, Windows leaves the
// connection in an indeterminate state, fit only to be closed.
TEST_P(tcp, raw_read_sets_the_timed_out_mark_when_the_socket_time_out_passes)
{
	char buffer[16];

	orv_timeout_clear();
	orv_net_set_timeout(s, 1);
	EXPECT_EQ(ORV_NET_RAW_AGAIN, orv_net_raw_read(s, buffer, sizeof(buffer)));
	EXPECT_EQ(SUCCEED, orv_timeout_passed());
}

TEST_P(tcp, raw_read_sees_the_peer_close)
{
	char buffer[16];

	raw_peer::shutdown_send(peer);
	EXPECT_EQ(0, orv_net_raw_read(s, buffer, sizeof(buffer)));
}

INSTANTIATE_TEST_SUITE_P(loopback, tcp, ::testing::Values("127.0.0.1", "::1"));

// The size-limit refusals are logged as warnings as well (before a log is
// opened, warnings go to standard error).
TEST(tcp_log, size_limit_warning_is_logged)
{
	raw_peer::startup();

	unsigned short port = 0;
	raw_peer::handle listener = raw_peer::tcp_bind("127.0.0.1", port, true);
	orv_connection s;

	ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, "127.0.0.1", port, 10, ORV_CONNECTION_UNENCRYPTED, nullptr,
			nullptr));

	raw_peer::handle peer = raw_peer::tcp_accept(listener);

	ASSERT_TRUE(raw_peer::send_all(peer, wire::header(134217729)));

	::testing::internal::CaptureStderr();
	EXPECT_EQ(FAIL, orv_net_recv(s, 0, 0));

	std::string logged = ::testing::internal::GetCapturedStderr();
	const char* message = "Message size 134217729 from 127.0.0.1 exceeds the maximum size 134217728 bytes."
			" Message ignored.";

	EXPECT_STREQ(message, orv_net_error_text());
	EXPECT_NE(std::string::npos, logged.find(std::string("Warning: ") + message)) << logged;

	raw_peer::close(peer);
	raw_peer::close(listener);
}

// With a TLS context attached, every read and write goes through it: writes
// in records of at most 16384 bytes, the header block first.
TEST(tcp_tls_seam, reads_and_writes_go_through_the_context)
{
	fake_tls::installed tls;

	raw_peer::startup();

	unsigned short port = 0;
	raw_peer::handle listener = raw_peer::tcp_bind("127.0.0.1", port, true);
	orv_connection s;

	ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, "127.0.0.1", port, 10, ORV_CONNECTION_PSK, "identity",
			nullptr)) << orv_net_error_text();
	EXPECT_EQ(ORV_CONNECTION_PSK, fake_tls::log().kind);
	EXPECT_EQ("identity", fake_tls::log().arg1);
	EXPECT_EQ("(null)", fake_tls::log().arg2);
	EXPECT_EQ(ORV_CONNECTION_PSK, s.connection_kind);

	std::string body = wire::pattern(40000);

	ASSERT_EQ(SUCCEED, orv_net_send(s, body.data(), body.size(), ORV_NET_SEND_HEADER, 0)) << orv_net_error_text();
	EXPECT_EQ(wire::frame(body), fake_tls::log().sent);
	EXPECT_EQ((std::vector<size_t>{16384, 16384, 7245}), fake_tls::log().pieces);

	fake_tls::log().to_deliver = wire::frame("decrypted answer");
	ASSERT_EQ(29, orv_net_recv(s, 0, 0)) << orv_net_error_text();
	EXPECT_STREQ("decrypted answer", s.data);

	orv_net_close(s);
	EXPECT_TRUE(fake_tls::log().shut_down);
	EXPECT_EQ(nullptr, s.tls_context);

	raw_peer::close(listener);
}

}
