// What a server that listens for many peers relies on: at most as many
// listening handles as one wait watches, the peer check before any byte is
// read or written, threads that wait together on one listener and stop
// waiting when the program stops, a time limit of 0 that is no limit, and a
// receive area that keeps room for the terminating NUL.
#include "orvcomms.h"
#include "orvsys.h"
#include "testutil/ask_in_turn.h"
#include "testutil/fake_tls.h"
#include "testutil/raw_peer.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using raw_peer::none;

struct listening_set
{
	orv_listener l;
	orv_connection s;
};

class listener_faults : public ::testing::Test
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

std::string loopback_list(int first, int last)
{
	std::string list;

	for (int i = first; i <= last; i++)
		list += (list.empty() ? "127.0.0." : ",127.0.0.") + std::to_string(i);

	return list;
}

// A handle past the ones the accept wait watches would never be served.
TEST_F(listener_faults, at_most_64_listening_handles)
{
	listening_set ls;

	EXPECT_EQ(FAIL, orv_tcp_listen(ls.l, loopback_list(1, 65).c_str(), 0));
	EXPECT_STREQ("not enough space for socket [[127.0.0.65]:0]", orv_net_error_text());
	EXPECT_EQ(0, ls.l.count);

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, loopback_list(1, 64).c_str(), 0)) << orv_net_error_text();
	ASSERT_EQ(64, ls.l.count);

	// The last handle is served as well.
	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.64", raw_peer::local_port(ls.l.handles[63]));

	ASSERT_NE(none, client);
	ASSERT_TRUE(raw_peer::send_all(client, "k\n"));
	ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 5})) << orv_net_error_text();
	orv_net_unaccept(ls.s);
	raw_peer::close(client);

	// An address given twice is one listening handle: 64 addresses with a
	// repetition fit.
	listening_set dup;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(dup.l, (loopback_list(101, 164) + ",127.0.0.130").c_str(), 0))
			<< orv_net_error_text();
	EXPECT_EQ(64, dup.l.count);

	// A second call that would go past the limit adds nothing.
	EXPECT_EQ(FAIL, orv_tcp_listen(ls.l, "127.0.0.65", 0));
	EXPECT_STREQ("not enough space for socket [[127.0.0.65]:0]", orv_net_error_text());
	EXPECT_EQ(64, ls.l.count);
}

struct peer_check_case
{
	const char* allowed;      // the allowed hosts given to the accept
	const char* first_bytes;  // null: the peer sends nothing and keeps the connection
	const char* rejection;    // null: the peer is allowed
	const char* peer = "127.0.0.1";  // listened on and connected from
};

std::ostream& operator<<(std::ostream& os, const peer_check_case& c)
{
	return os << c.peer << " allowed \"" << c.allowed << "\", " << (nullptr != c.first_bytes ? "sends" : "silent");
}

class peer_check : public ::testing::TestWithParam<peer_check_case>
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

// The check comes before the first-byte test: a refused peer gets no TLS
// handshake, no wait for its first byte and not a byte from the server.
TEST_P(peer_check, before_any_byte_is_read_or_written)
{
	const peer_check_case& c = GetParam();
	fake_tls::installed tls;
	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, c.peer, 0));

	raw_peer::handle client = raw_peer::tcp_connect(c.peer, raw_peer::local_port(ls.l.handles[0]));

	ASSERT_NE(none, client);
	if (nullptr != c.first_bytes)
	{
		ASSERT_TRUE(raw_peer::send_all(client, c.first_bytes));
	}

	// A check after the first-byte test would wait this long for a silent
	// peer and then fail with a read error instead of the rejection.
	int rc = orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED | ORV_CONNECTION_PSK, 60, c.allowed});

	if (nullptr == c.rejection)
	{
		ASSERT_EQ(SUCCEED, rc) << orv_net_error_text();
		EXPECT_EQ(1, ls.s.accepted);
		orv_net_unaccept(ls.s);
	}
	else
	{
		EXPECT_EQ(FAIL, rc);
		EXPECT_STREQ(c.rejection, orv_net_error_text());
		EXPECT_EQ(0, ls.s.accepted);
		EXPECT_EQ(ORV_SOCKET_NONE, ls.s.handle);
		EXPECT_EQ(0u, fake_tls::log().accept_set) << "a TLS handshake was run for a refused peer";
		EXPECT_EQ("", raw_peer::recv_until_close(client));
	}

	raw_peer::close(client);
}

INSTANTIATE_TEST_SUITE_P(cases, peer_check, ::testing::Values(
		peer_check_case{"127.0.0.2", "agent.ping\n",
				"connection from \"127.0.0.1\" rejected, allowed hosts: \"127.0.0.2\""},
		peer_check_case{"127.0.0.2", "\x16\x03\x01",
				"connection from \"127.0.0.1\" rejected, allowed hosts: \"127.0.0.2\""},
		peer_check_case{"127.0.0.2,::2", nullptr,
				"connection from \"127.0.0.1\" rejected, allowed hosts: \"127.0.0.2,::2\""},
		peer_check_case{"", "agent.ping\n", "connection from \"127.0.0.1\" rejected, allowed hosts: \"\""},
		peer_check_case{"127.0.0.2,127.0.0.1", "agent.ping\n", nullptr},
		peer_check_case{"::ffff:127.0.0.1", "k", nullptr},
		peer_check_case{"::2", "agent.ping\n", "connection from \"::1\" rejected, allowed hosts: \"::2\"", "::1"},
		peer_check_case{"127.0.0.1", nullptr,
				"connection from \"::1\" rejected, allowed hosts: \"127.0.0.1\"", "::1"},
		peer_check_case{"127.0.0.2,::1", "k", nullptr, "::1"}));

// Several threads wait on one listener: every connection is taken by exactly
// one of them, a thread that loses the race goes back to waiting, and all of
// them stop waiting once the program stops.
TEST_F(listener_faults, threads_wait_together_and_stop_with_the_program)
{
	constexpr int waiting = 3, connections = 12;
	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));

	std::atomic<int> served{0};
	std::vector<std::string> last_error(waiting);
	std::vector<std::thread> threads;

	for (int i = 0; i < waiting; i++)
	{
		threads.emplace_back([&ls, &served, &last_error, i]() {
			orv_connection c;

			while (SUCCEED == orv_net_accept(ls.l, c, {ORV_CONNECTION_UNENCRYPTED, 5}))
			{
				if (0 < orv_net_recv(c, 0, 0))
					orv_net_send(c, c.data, c.received_length, ORV_NET_SEND_HEADER, 0);
				orv_net_unaccept(c);
				served++;
			}

			last_error[i] = orv_net_error_text();
		});
	}

	ask_in_turn(raw_peer::local_port(ls.l.handles[0]), connections);

	orv_set_running(false);
	for (std::thread& t : threads)
		t.join();
	orv_set_running(true);

	EXPECT_EQ(connections, served.load());
	for (const std::string& error : last_error)
		EXPECT_EQ("no connection accepted: the program is stopping", error);
}

// A connection without a time limit waits for a slow peer as long as it
// takes.
TEST_F(listener_faults, time_limit_0_is_no_limit)
{
	unsigned short port = 0;
	raw_peer::handle listener = raw_peer::tcp_bind("127.0.0.1", port, true);
	orv_connection s;

	ASSERT_NE(none, listener);
	ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, "127.0.0.1", port, 0, ORV_CONNECTION_UNENCRYPTED, nullptr,
			nullptr)) << orv_net_error_text();
	EXPECT_EQ(0, s.time_limit);

	raw_peer::handle peer = raw_peer::tcp_accept(listener);

	ASSERT_NE(none, peer);

	// The peer is slow on purpose: the read below takes more than a second.
	std::thread slow_peer([peer]() {
		std::this_thread::sleep_for(std::chrono::milliseconds(1500));
		raw_peer::send_all(peer, "late answer");
		raw_peer::shutdown_send(peer);
	});

	EXPECT_EQ(11, orv_net_recv(s, ORV_NET_RECV_UNTIL_CLOSE, 0)) << orv_net_error_text();
	EXPECT_STREQ("late answer", s.data);
	EXPECT_NE(SUCCEED, orv_timeout_passed());

	slow_peer.join();
	raw_peer::close(peer);
	raw_peer::close(listener);
}

// A connection accepted with the time limit that the listening handles hand
// on still times out on a peer that stops half-way through a message.
TEST_F(listener_faults, time_limit_handed_on_by_the_listener)
{
	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));
	orv_net_listen_set_timeout(ls.l, 1);

	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));

	ASSERT_NE(none, client);
	ASSERT_TRUE(raw_peer::send_all(client, wire::header(5) + "ab"));
	ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 1})) << orv_net_error_text();
	EXPECT_EQ(1, ls.s.time_limit);

	// Should the read not time out, the peer ends it much later and the
	// receive fails with another message.
	std::promise<void> received;
	std::thread watchdog([&client, done = received.get_future()]() {
		if (std::future_status::timeout == done.wait_for(std::chrono::seconds(20)))
			raw_peer::shutdown_send(client);
	});

	EXPECT_EQ(FAIL, orv_net_recv(ls.s, 0, 0));
	EXPECT_STREQ("ORV_TCP_READ() timed out", orv_net_error_text());
	received.set_value();
	watchdog.join();
	orv_net_unaccept(ls.s);
	raw_peer::close(client);
}

struct receive_area_case
{
	std::string wire;      // what the peer sends before it closes
	std::string expected;  // the message received
	int buffer_kind;
};

// Messages that fill the 2048-byte area to its last byte: the NUL after
// them never lands past it (the record's next field is watched).
TEST_F(listener_faults, receive_area_keeps_room_for_the_nul)
{
	const receive_area_case cases[] = {
		{wire::pattern(2047), wire::pattern(2047), ORV_BUFFER_STATIC},
		{wire::pattern(2048), wire::pattern(2048), ORV_BUFFER_DYNAMIC},
		{wire::frame(wire::pattern(2047)), wire::pattern(2047), ORV_BUFFER_STATIC},
		{wire::frame(wire::pattern(2048)), wire::pattern(2048), ORV_BUFFER_DYNAMIC},
	};

	for (const receive_area_case& c : cases)
	{
		SCOPED_TRACE(c.wire.size());

		unsigned short port = 0;
		raw_peer::handle listener = raw_peer::tcp_bind("127.0.0.1", port, true);
		orv_connection s;

		ASSERT_NE(none, listener);
		ASSERT_EQ(SUCCEED, orv_net_connect(s, nullptr, "127.0.0.1", port, 10, ORV_CONNECTION_UNENCRYPTED, nullptr,
				nullptr));

		raw_peer::handle peer = raw_peer::tcp_accept(listener);

		ASSERT_NE(none, peer);
		ASSERT_TRUE(raw_peer::send_all(peer, c.wire));
		raw_peer::shutdown_send(peer);

		std::memset(s.peer_address.storage, 0xa5, sizeof(s.peer_address.storage));

		ASSERT_LT(0, orv_net_recv(s, 0, 0)) << orv_net_error_text();
		EXPECT_EQ(c.buffer_kind, s.buffer_kind);
		ASSERT_EQ(c.expected.size(), s.received_length);
		EXPECT_EQ(c.expected, std::string(s.data));
		EXPECT_EQ(0xa5, s.peer_address.storage[0]) << "a byte was written past the receive area";

		orv_net_close(s);
		raw_peer::close(peer);
		raw_peer::close(listener);
	}
}

}
