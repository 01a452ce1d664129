// The receive state machine driven by scripted reads: exact read boundaries
// that real sockets cannot be made to produce reliably.
#include "comms_internal.h"
#include "orvcomms.h"
#include "testutil/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Reads hand out the chunks in order (a chunk larger than the read's room is
// continued by the next read). After the last chunk the peer either closes
// (0) or keeps the connection open, which fails the read as a stuck peer
// would after its time-out.
struct script
{
	std::vector<std::string> chunks;
	bool close_at_end = true;
	size_t index = 0;
	size_t offset = 0;
	int reads = 0;
};

long long scripted_read(orv_connection&, char* buffer, size_t size, void* context)
{
	auto* sc = static_cast<script*>(context);

	sc->reads++;

	if (sc->index == sc->chunks.size())
	{
		if (sc->close_at_end)
			return 0;

		net_error_set("ORV_TCP_READ() timed out");
		return FAIL;
	}

	const std::string& chunk = sc->chunks[sc->index];
	size_t n = std::min(size, chunk.size() - sc->offset);

	std::memcpy(buffer, chunk.data() + sc->offset, n);
	sc->offset += n;
	if (sc->offset == chunk.size())
	{
		sc->index++;
		sc->offset = 0;
	}

	return static_cast<long long>(n);
}

using wire::frame;
using wire::header;
using wire::pattern;

class framing : public ::testing::Test
{
protected:
	framing() { std::strcpy(s.peer_text, "10.1.2.3"); }

	long long receive(script& sc, int flags = 0) { return net_receive(s, flags, scripted_read, &sc); }

	void expect_message(long long rc, const std::string& body, long long taken, int buffer_kind)
	{
		ASSERT_EQ(taken, rc) << orv_net_error_text();
		EXPECT_EQ(body.size(), s.received_length);
		EXPECT_EQ(body, std::string(s.data, s.received_length));
		EXPECT_EQ('\0', s.data[s.received_length]);
		EXPECT_EQ(buffer_kind, s.buffer_kind);
		EXPECT_EQ(ORV_BUFFER_STATIC == buffer_kind ? s.static_area : s.dynamic_buffer.get(), s.data);
	}

	void expect_refused(long long rc, const std::string& message)
	{
		EXPECT_EQ(FAIL, rc);
		EXPECT_STREQ(message.c_str(), orv_net_error_text());
		// No partial message is left behind.
		EXPECT_EQ(0u, s.received_length);
		EXPECT_EQ(s.static_area, s.data);
		EXPECT_STREQ("", s.data);
		EXPECT_EQ(ORV_BUFFER_STATIC, s.buffer_kind);
		EXPECT_EQ(nullptr, s.dynamic_buffer.get());
	}

	orv_connection s;
};

struct framed_case
{
	size_t length;
	int buffer_kind;
};

class framed_sizes : public framing, public ::testing::WithParamInterface<framed_case>
{
};

// A framed message ends at its announced length: the peer keeps the
// connection open and no further read happens.
TEST_P(framed_sizes, complete_message_in_one_read)
{
	std::string body = pattern(GetParam().length);
	script sc{{frame(body)}, false};

	expect_message(receive(sc), body, static_cast<long long>(13 + body.size()), GetParam().buffer_kind);
}

TEST_P(framed_sizes, message_in_single_byte_reads)
{
	std::string body = pattern(GetParam().length);
	std::string wire = frame(body);
	script sc;

	sc.close_at_end = false;
	for (char c : wire)
		sc.chunks.emplace_back(1, c);

	expect_message(receive(sc), body, static_cast<long long>(wire.size()), GetParam().buffer_kind);
	EXPECT_EQ(static_cast<int>(wire.size()), sc.reads);
}

INSTANTIATE_TEST_SUITE_P(lengths, framed_sizes,
		::testing::Values(framed_case{0, ORV_BUFFER_STATIC}, framed_case{1, ORV_BUFFER_STATIC},
				framed_case{2047, ORV_BUFFER_STATIC}, framed_case{2048, ORV_BUFFER_DYNAMIC},
				framed_case{16384, ORV_BUFFER_DYNAMIC}, framed_case{300000, ORV_BUFFER_DYNAMIC}));

TEST_F(framing, length_limit)
{
	script over{{header(134217729)}, false};

	expect_refused(receive(over), "Message size 134217729 from 10.1.2.3 exceeds the maximum size 134217728 bytes."
			" Message ignored.");

	// The largest allowed length is taken: the body is then awaited.
	script at_limit{{header(134217728) + "abc"}, true};

	expect_refused(receive(at_limit), "Message from 10.1.2.3 is shorter than expected 134217728 bytes."
			" Message ignored.");

	script huge{{header(UINT64_MAX)}, false};

	expect_refused(receive(huge), "Message size 18446744073709551615 from 10.1.2.3 exceeds the maximum size"
			" 134217728 bytes. Message ignored.");
}

TEST_F(framing, body_shorter_or_longer_than_announced)
{
	struct
	{
		std::vector<std::string> chunks;
		const char* message;
	} cases[] = {
		{{header(10) + "abc"}, "Message from 10.1.2.3 is shorter than expected 10 bytes. Message ignored."},
		{{header(5000) + pattern(3000)}, "Message from 10.1.2.3 is shorter than expected 5000 bytes. Message ignored."},
		{{header(3) + "abc" + pattern(10)}, "Message from 10.1.2.3 is longer than expected 3 bytes. Message ignored."},
		{{header(0) + "x"}, "Message from 10.1.2.3 is longer than expected 0 bytes. Message ignored."},
		{{header(4000) + pattern(2000), pattern(2010)},
			"Message from 10.1.2.3 is longer than expected 4000 bytes. Message ignored."},
	};

	for (const auto& c : cases)
	{
		script sc{c.chunks, true};

		expect_refused(receive(sc), c.message);
	}
}

TEST_F(framing, plain_text)
{
	struct
	{
		std::vector<std::string> chunks;
		bool close_at_end;
		int flags;
		std::string expected;
	} cases[] = {
		// One read delivers a plain request; nothing more is read.
		{{"agent.ping\n"}, false, 0, "agent.ping\n"},
		// A plain peer must deliver its request in the first read.
		{{"agent.", "ping\n"}, false, 0, "agent."},
		// What could still be a header is completed first.
		{{"ORV"}, true, 0, "ORV"},
		{{"OR", "Vx"}, false, 0, "ORVx"},
		{{"ORVD\x02zz"}, false, 0, "ORVD\x02zz"},
		{{"ORVD", "\x02"}, false, 0, std::string("ORVD\x02")},
		// Nothing at all before the close.
		{{}, true, 0, ""},
		// Until close.
		{{"abc", "def", "g"}, true, ORV_NET_RECV_UNTIL_CLOSE, "abcdefg"},
		// A full static area is followed by more reads until one is short.
		{{pattern(2048), pattern(100)}, false, 0, pattern(2048) + pattern(100)},
		{{pattern(2048)}, true, 0, pattern(2048)},
	};

	for (const auto& c : cases)
	{
		script sc{c.chunks, c.close_at_end};
		int kind = c.expected.size() < ORV_STATIC_AREA_SIZE ? ORV_BUFFER_STATIC : ORV_BUFFER_DYNAMIC;

		expect_message(receive(sc, c.flags), c.expected, static_cast<long long>(c.expected.size()), kind);
	}
}

TEST_F(framing, framed_message_with_until_close_flag_ends_at_its_length)
{
	script sc{{frame("answer")}, false};

	expect_message(receive(sc, ORV_NET_RECV_UNTIL_CLOSE), "answer", 19, ORV_BUFFER_STATIC);
}

TEST_F(framing, xml_request_is_read_until_its_end_tag)
{
	std::string filler = pattern(2048 - 11);
	struct
	{
		std::vector<std::string> chunks;
		std::string expected;
	} cases[] = {
		{{"<re", "q>ab", "c</re", "q>"}, "<req>abc</req>"},
		{{"<req>", pattern(5000), "</req>\n"}, "<req>" + pattern(5000) + "</req>\n"},
		// The end tag completes the request even when it fills the static area.
		{{"<req>" + filler + "</req>"}, "<req>" + filler + "</req>"},
		{{"<req>" + pattern(4000), pattern(92) + "</req>"}, "<req>" + pattern(4000) + pattern(92) + "</req>"},
	};

	for (const auto& c : cases)
	{
		script sc{c.chunks, false};
		int kind = c.expected.size() < ORV_STATIC_AREA_SIZE ? ORV_BUFFER_STATIC : ORV_BUFFER_DYNAMIC;

		expect_message(receive(sc), c.expected, static_cast<long long>(c.expected.size()), kind);
	}
}

TEST_F(framing, plain_text_limit)
{
	std::string below(ORV_MAX_PLAIN_TEXT - 1, 'x');
	script ok{{below}, true};

	expect_message(receive(ok, ORV_NET_RECV_UNTIL_CLOSE), below, static_cast<long long>(below.size()),
			ORV_BUFFER_DYNAMIC);

	// Reading stops at the limit even though the peer keeps sending.
	script over{{below, "yy", "zzzz"}, false};

	expect_refused(receive(over, ORV_NET_RECV_UNTIL_CLOSE),
			"Message from 10.1.2.3 is longer than 16777216 bytes allowed for plain text. Message ignored.");
}

// A receive with a size limit of its own (a passive request) refuses a larger
// framed message from its header, without reading its body, and stops
// reading plain text at the limit; what fits is received as without a limit.
struct limited_case
{
	const char* what;
	std::vector<std::string> chunks;
	bool close_at_end;
	int flags;
	// The body received, or the refusal's text.
	std::string body;
	const char* refusal;
	// Bytes the receive may take from the connection at most.
	size_t most_taken;
};

void PrintTo(const limited_case& c, std::ostream* os)
{
	*os << c.what;
}

class limited_receive : public framing, public ::testing::WithParamInterface<limited_case>
{
};

constexpr uint64_t small_limit = 65536;

TEST_P(limited_receive, refuses_past_the_limit_without_reading_on)
{
	const limited_case& c = GetParam();
	script sc{c.chunks, c.close_at_end};
	long long rc = net_receive(s, c.flags, scripted_read, &sc, small_limit);
	size_t taken = 0;

	for (size_t i = 0; i < sc.index; i++)
		taken += sc.chunks[i].size();
	taken += sc.offset;

	if (nullptr == c.refusal)
		expect_message(rc, c.body, static_cast<long long>(taken), ORV_BUFFER_DYNAMIC);
	else
		expect_refused(rc, c.refusal);

	EXPECT_LE(taken, c.most_taken);
}

const std::string endless(ORV_MAX_PLAIN_TEXT - 1, ',');

INSTANTIATE_TEST_SUITE_P(passive, limited_receive, ::testing::Values(
		limited_case{"framed_over_the_limit", {header(small_limit + 1) + std::string(100000, ',')}, false, 0, "",
				"Message size 65537 from 10.1.2.3 exceeds the maximum size 65536 bytes. Message ignored.",
				ORV_STATIC_AREA_SIZE},
		limited_case{"framed_at_the_framing_limit", {header(134217728), std::string(100000, ',')}, false, 0, "",
				"Message size 134217728 from 10.1.2.3 exceeds the maximum size 65536 bytes. Message ignored.",
				ORV_FRAME_HEADER_SIZE},
		limited_case{"framed_at_the_limit", {frame(std::string(small_limit, ','))}, false, 0,
				std::string(small_limit, ','), nullptr, ORV_FRAME_HEADER_SIZE + small_limit},
		limited_case{"plain_below_the_limit", {std::string(small_limit - 1, 'k')}, true, ORV_NET_RECV_UNTIL_CLOSE,
				std::string(small_limit - 1, 'k'), nullptr, small_limit - 1},
		limited_case{"plain_that_does_not_end", {endless}, false, ORV_NET_RECV_UNTIL_CLOSE, "",
				"Message from 10.1.2.3 is longer than 65536 bytes allowed for plain text. Message ignored.",
				small_limit + ORV_STATIC_AREA_SIZE},
		limited_case{"plain_in_full_reads", {endless}, false, 0, "",
				"Message from 10.1.2.3 is longer than 65536 bytes allowed for plain text. Message ignored.",
				small_limit + ORV_STATIC_AREA_SIZE}),
		[](const ::testing::TestParamInfo<limited_case>& info) { return std::string(info.param.what); });

TEST_F(framing, failed_read_fails_and_drops_the_previous_message)
{
	script first{{frame(pattern(5000))}, false};

	ASSERT_EQ(5013, receive(first));
	ASSERT_EQ(ORV_BUFFER_DYNAMIC, s.buffer_kind);

	script broken{{"ORVD\x01\x05"}, false};

	expect_refused(receive(broken), "ORV_TCP_READ() timed out");
}

}
