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
	orv_listener l;
	orv_connection s;
};

// A port that was free a moment ago.
unsigned short free_port()
{
	// Port 0 leaves the choice to the system; tcp_bind hands the chosen number back through this
	// variable.
	unsigned short port = 0;
	raw_peer::handle h = raw_peer::tcp_bind("127.0.0.1", port, false);

	// The handle has to be gone before the number is returned, because the tests bind the same
	// port themselves.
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

	// With port 0 the system chooses a port for each handle, so the two addresses normally end up
	// on different ports and a client has to ask the handle for its own.
	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1,::1", 0)) << orv_net_error_text();
	ASSERT_EQ(2, ls.l.count);

	const char* peers[] = {"127.0.0.1", "::1"};

	for (int i = 0; i < 2; i++)
	{
		raw_peer::handle client = raw_peer::tcp_connect(peers[i], raw_peer::local_port(ls.l.handles[i]));

		ASSERT_NE(none, client);
		// Accepting waits for the first byte.
		ASSERT_TRUE(raw_peer::send_all(client, wire::frame("agent.ping")));
		// The second value in the braces is the time limit. 7 is passed here and must turn up in
		// the accepted connection's time_limit.
		ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 7})) << orv_net_error_text();
		EXPECT_STREQ(peers[i], orv_net_peer_text(ls.s));
		EXPECT_EQ(1, ls.s.accepted);
		EXPECT_EQ(7, ls.s.time_limit);
		EXPECT_EQ(ORV_CONNECTION_UNENCRYPTED, ls.s.connection_kind);

		// The result counts the header too: 13 bytes of header and the 10 characters of
		// "agent.ping" make 23, while data holds only the text.
		ASSERT_EQ(23, orv_net_recv(ls.s, 0, 0)) << orv_net_error_text();
		EXPECT_STREQ("agent.ping", ls.s.data);
		ASSERT_EQ(SUCCEED, orv_net_send(ls.s, "1", 1, ORV_NET_SEND_HEADER, 0));

		orv_net_unaccept(ls.s);
		EXPECT_EQ(0, ls.s.accepted);
		EXPECT_EQ(ORV_SOCKET_NONE, ls.s.handle);
		// Reading until the close can end only because the unaccept closed the server's side. The
		// whole framed answer must arrive before that end.
		EXPECT_EQ(wire::frame("1"), raw_peer::recv_until_close(client));

		raw_peer::close(client);
	}
}

// The second bind of an address finds it in use and is skipped.
TEST_F(listening, address_listed_twice_gives_one_handle)
{
	for (const char* list : {"0.0.0.0,0.0.0.0", "127.0.0.1,127.0.0.1"})
	{
		listening_set ls;

		// A concrete port makes both elements name the same address and port, so the second one
		// collides with the first.
		ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, list, free_port())) << orv_net_error_text();
		EXPECT_EQ(1, ls.l.count);
	}
}

TEST_F(listening, wildcard_serves_both_families)
{
	listening_set ls;
	// Both peers connect to this one number, so it has to be fixed before listening instead of
	// being chosen for each handle.
	unsigned short port = free_port();

	// A null list means every local address, served by one handle for each family.
	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, nullptr, port)) << orv_net_error_text();
	EXPECT_EQ(2, ls.l.count);

	for (const char* peer : {"127.0.0.1", "::1"})
	{
		raw_peer::handle client = raw_peer::tcp_connect(peer, port);

		ASSERT_NE(none, client) << peer;
		ASSERT_TRUE(raw_peer::send_all(client, "x"));
		ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 5})) << orv_net_error_text();
		EXPECT_STREQ(peer, orv_net_peer_text(ls.s));
		orv_net_unaccept(ls.s);
		raw_peer::close(client);
	}
}

TEST_F(listening, failures)
{
	unsigned short port = 0;
	// This handle occupies the port until the end of the test, so the bind inside orv_tcp_listen()
	// must fail.
	raw_peer::handle taken = raw_peer::tcp_bind("127.0.0.1", port, true);
	std::string p = std::to_string(port);

	ASSERT_NE(none, taken);

	listening_set ls;

	// An address in use is skipped, but here it is the only one. No handle is left, and that makes
	// the call fail.
	EXPECT_EQ(FAIL, orv_tcp_listen(ls.l, "127.0.0.1", port));
	EXPECT_EQ("orv_tcp_listen() fatal error: unable to serve on any address [[127.0.0.1]:" + p + "]",
			orv_net_error_text());

	// An element that is not a numeric address fails the whole list, and the
	// handles opened before it are closed again.
	EXPECT_EQ(FAIL, orv_tcp_listen(ls.l, "::1,localhost", 0));
	// A find() result of 0 means that the error starts with this text. What follows the last
	// bracket is the reason for the failed lookup and is left unchecked.
	EXPECT_EQ(0u, std::string(orv_net_error_text()).find("cannot resolve address [[localhost]:0]: ["))
			<< orv_net_error_text();
	EXPECT_EQ(0, ls.l.count);

	raw_peer::close(taken);
}

// One accept and its outcome. The message counts only when the result is FAIL, the kind only when
// it is SUCCEED.
struct first_byte_case
{
	unsigned accept_set;
	const char* first_bytes;	// null: the peer closes at once
	bool tls_layer;
	int result;
	const char* message;		// "%s" is the peer address
	int kind;
};

// Used by GoogleTest to describe a failing case. It tells only whether bytes were sent, which
// keeps control bytes such as 0x16 out of the output.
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
	// Declared outside the if so that an installed TLS layer lasts until the end of the test body
	// and is there during the accept.
	std::unique_ptr<fake_tls::installed> tls;

	if (c.tls_layer)
		tls = std::make_unique<fake_tls::installed>();

	listening_set ls;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));

	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));

	ASSERT_NE(none, client);

	// The bytes, or the end of the stream, must be on their way before the accept: it runs in this
	// same thread and waits for them.
	if (nullptr != c.first_bytes)
		ASSERT_TRUE(raw_peer::send_all(client, c.first_bytes));
	else
		raw_peer::shutdown_send(client);

	EXPECT_EQ(c.result, orv_net_accept(ls.l, ls.s, {c.accept_set, 5}));

	if (SUCCEED == c.result)
	{
		EXPECT_EQ(c.kind, ls.s.connection_kind);
		EXPECT_EQ(1, ls.s.accepted);
		// A TLS handshake got the accept set.
		if (ORV_CONNECTION_PSK == c.kind)
		{
			// The handshake sees the whole set, not just the kind that was chosen: for UNENCRYPTED
			// | PSK both flags must arrive.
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

	// This also runs after a refusal, when the handle is already ORV_SOCKET_NONE, so unaccept has
	// to cope with a connection that has ended.
	orv_net_unaccept(ls.s);
	raw_peer::close(client);
}

// A first byte of 0x16 marks a TLS handshake record; any other byte, or a close without one,
// counts as unencrypted. That kind is then held against the accept set, and TLS that is allowed
// still fails when no layer is installed. With UNENCRYPTED | PSK, "key" therefore gives an
// unencrypted connection and 0x16 a PSK one.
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

// Connections accepted on one listener each keep their own buffers and
// time limit; the listener holds no connection.
TEST_F(listening, connections_of_one_listener)
{
	listening_set ls;
	orv_connection other;

	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));

	// Both clients connect before the first accept, so the two connections queue up in the
	// listening socket.
	raw_peer::handle first = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));
	raw_peer::handle second = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));

	ASSERT_NE(none, first);
	ASSERT_NE(none, second);
	ASSERT_TRUE(raw_peer::send_all(first, "plain"));
	ASSERT_TRUE(raw_peer::send_all(second, wire::frame("framed")));
	ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 5})) << orv_net_error_text();
	ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, other, {ORV_CONNECTION_UNENCRYPTED, 3})) << orv_net_error_text();
	EXPECT_EQ(5, ls.s.time_limit);
	EXPECT_EQ(3, other.time_limit);

	// The backlog hands them out in order.
	ASSERT_EQ(5, orv_net_recv(ls.s, 0, 0));
	// 19 is the 13-byte header plus the 6 characters of "framed". "plain" has no header, so its
	// result above is just 5.
	ASSERT_EQ(19, orv_net_recv(other, 0, 0));
	// A short message stays in the area inside its own connection record, so receiving on the
	// other connection cannot overwrite it.
	EXPECT_EQ(ls.s.static_area, ls.s.data);
	EXPECT_STREQ("plain", ls.s.data);
	EXPECT_STREQ("framed", other.data);

	// Closing the first connection must leave the second usable: the answer below is sent after
	// this close.
	orv_net_close(ls.s);
	EXPECT_EQ("", raw_peer::recv_until_close(first));
	ASSERT_EQ(SUCCEED, orv_net_send(other, "1", 1, ORV_NET_SEND_HEADER, 0));
	orv_net_unaccept(other);
	EXPECT_EQ(wire::frame("1"), raw_peer::recv_until_close(second));
	raw_peer::close(first);
	raw_peer::close(second);
}

// Without TLS in the accept set, the accept reads ahead what the first read
// would; every way of reading the connection gets exactly the peer's bytes,
// also when they come in pieces or a read is smaller than what was read.
TEST_F(listening, read_ahead_by_the_accept)
{
	// The ways to read a connection: one whole message, line by line, or in pieces of at most 3
	// bytes.
	enum class reader
	{
		message,
		lines,
		small_reads
	};
	const struct
	{
		reader how;
		// An empty first part means that the peer ends its sending before the accept. The
		// 3000-byte pattern is cut after 2100 bytes of its frame, so the part sent first is
		// already larger than the 2048-byte static area.
		std::string first, rest;  // sent before and after the accept
		std::string expected;
	} cases[] = {
		{reader::message, wire::header(10) + "agent", ".ping", "agent.ping"},
		{reader::message, "plain key\n", "", "plain key\n"},
		{reader::message, "", "", ""},
		{reader::message, wire::frame(wire::pattern(3000)).substr(0, 2100),
				wire::frame(wire::pattern(3000)).substr(2100), wire::pattern(3000)},
		{reader::lines, "one\ntw", "o\nthree", "one|two|three|"},
		{reader::small_reads, "abcdefgh", "ij", "abcdefghij"},
	};

	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.expected.substr(0, 20));

		listening_set ls;

		ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));

		raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));

		ASSERT_NE(none, client);
		if (c.first.empty())
		{
			raw_peer::shutdown_send(client);
		}
		else
		{
			ASSERT_TRUE(raw_peer::send_all(client, c.first));
		}
		ASSERT_EQ(SUCCEED, orv_net_accept(ls.l, ls.s, {ORV_CONNECTION_UNENCRYPTED, 5})) << orv_net_error_text();
		// The rest is sent only after the accept has returned, so the read-ahead cannot contain
		// it. Ending the sending side then gives the readers their end of data.
		if (!c.first.empty())
		{
			if (!c.rest.empty())
			{
				ASSERT_TRUE(raw_peer::send_all(client, c.rest));
			}
			raw_peer::shutdown_send(client);
		}

		std::string got;

		switch (c.how)
		{
			case reader::message:
				// 0 is a valid result here: the case with nothing sent receives an empty message.
				ASSERT_LE(0, orv_net_recv(ls.s, 0, 0)) << orv_net_error_text();
				got.assign(ls.s.data, ls.s.received_length);
				break;
			case reader::lines:
				// A null line ends the loop. "tw" and "o" must join across the accept into "two",
				// and "three" counts as a line although no newline follows it.
				while (const char* line = orv_net_recv_line(ls.s))
					got += std::string(line) + "|";
				break;
			case reader::small_reads:
			{
				// Smaller than the 8 bytes sent before the accept, so what one read leaves over
				// must be kept for the next.
				char piece[3];
				long long n;

				while (0 < (n = orv_net_read(ls.s, piece, sizeof(piece))))
					got.append(piece, static_cast<size_t>(n));
				// The loop also stops on an error; only 0 means that the peer's data ended
				// normally.
				EXPECT_EQ(0, n);
				break;
			}
		}

		EXPECT_EQ(c.expected, got);
		orv_net_unaccept(ls.s);
		raw_peer::close(client);
	}
}

// A row can carry a verdict and still expect SUCCEED: the PSK row does, which shows that the check
// was not consulted.
struct certificate_case
{
	unsigned accept_set;
	const char* verdict;  // null: the check lets the peer in; else its error
	int result;
};

std::ostream& operator<<(std::ostream& os, const certificate_case& c)
{
	return os << "set " << c.accept_set << ", " << (nullptr != c.verdict ? c.verdict : "allowed");
}

class certificate_check : public ::testing::TestWithParam<certificate_case>
{
protected:
	void SetUp() override { raw_peer::startup(); }
};

// These two connect the test with check_peer: the test sets the verdict before the accept and
// reads the number of calls after it. They outlive a single case, so each one sets both again.
int calls = 0;
const char* verdict = nullptr;

int check_peer(const orv_connection& s, std::string& error)
{
	calls++;
	// The check needs the peer's certificate, so the handshake must be complete. If it ran
	// earlier, this other text would fail the comparison in the test.
	if (ORV_CONNECTION_CERT != s.connection_kind || nullptr == s.tls_context)
	{
		error = "checked before the handshake";
		return FAIL;
	}
	if (nullptr == verdict)
		return SUCCEED;
	error = verdict;
	return FAIL;
}

// The accept runs the certificate check on certificate connections only, and
// a refusal ends the connection with the check's own text.
TEST_P(certificate_check, is_part_of_the_accept)
{
	const certificate_case& c = GetParam();
	fake_tls::installed tls;
	listening_set ls;

	calls = 0;
	verdict = c.verdict;
	ASSERT_EQ(SUCCEED, orv_tcp_listen(ls.l, "127.0.0.1", 0));

	raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", raw_peer::local_port(ls.l.handles[0]));

	ASSERT_NE(none, client);
	ASSERT_TRUE(raw_peer::send_all(client, "\x16\x03\x01"));
	// The null third value gives no list of allowed hosts, so only the certificate check can
	// refuse the peer.
	ASSERT_EQ(c.result, orv_net_accept(ls.l, ls.s, {c.accept_set, 5, nullptr, check_peer}));

	// The expected number of calls follows from the kind that the fake layer picks for this accept
	// set.
	const bool certificate = ORV_CONNECTION_CERT == fake_tls::kind_for(c.accept_set);

	EXPECT_EQ(certificate ? 1 : 0, calls);
	if (SUCCEED == c.result)
	{
		EXPECT_EQ(1, ls.s.accepted);
		orv_net_unaccept(ls.s);
	}
	else
	{
		EXPECT_STREQ(c.verdict, orv_net_error_text());
		EXPECT_EQ(ORV_SOCKET_NONE, ls.s.handle);
		// A refusal after the handshake has more to undo than one before it: the TLS context is
		// released and the TLS session shut down, and the peer sees the connection end without any
		// data.
		EXPECT_EQ(nullptr, ls.s.tls_context);
		EXPECT_TRUE(fake_tls::log().shut_down);
		EXPECT_EQ("", raw_peer::recv_until_close(client));
	}

	raw_peer::close(client);
}

INSTANTIATE_TEST_SUITE_P(cases, certificate_check, ::testing::Values(
		certificate_case{ORV_CONNECTION_CERT, nullptr, SUCCEED},
		certificate_case{ORV_CONNECTION_CERT, "certificate subject does not match for 127.0.0.1", FAIL},
		certificate_case{ORV_CONNECTION_PSK, "not asked for a PSK peer", SUCCEED}));

}
