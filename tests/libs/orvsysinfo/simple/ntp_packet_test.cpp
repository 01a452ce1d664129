// The NTP request's bytes and the checks of a response, in their order.
#include "simple/ntp_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// A good response to request.
void good_response(const unsigned char (&request)[NTP_PACKET_SIZE], unsigned char (&response)[NTP_PACKET_SIZE])
{
	// The fixed-size array references keep sizeof equal to the whole packet; with plain pointers
	// only part of it would be cleared.
	std::memset(response, 0, sizeof(response));
	response[0] = 0x1C;  // version 3, mode 4
	response[1] = 2;
	// The originate field (bytes 24 to 31) has to repeat the transmit field of the request (bytes
	// 40 to 47), so the request must be made first.
	std::memcpy(response + 24, request + 40, 8);
	// One non-zero byte is enough for the transmit time to count as set.
	response[40] = 0xE9;
}

}  // namespace

TEST(ntp_packet, request_is_a_version_3_client_packet_with_the_time)
{
	unsigned char request[NTP_PACKET_SIZE];

	// 0xE8D4A510 seconds and three quarters.
	ntp_make_request(request, 3906250000.75);

	// 0x1B is binary 00 011 011: version 3, mode 3 (client).
	EXPECT_EQ(0x1B, request[0]);
	for (size_t i = 1; i < 40; i++)
		EXPECT_EQ(0, request[i]) << i;

	// The fraction is in units of 2^-32 seconds, so 0.75 becomes 0xC0000000. The seconds go out
	// unchanged, high byte first.
	const unsigned char transmit[8] = {0xE8, 0xD4, 0xA5, 0x10, 0xC0, 0x00, 0x00, 0x00};

	EXPECT_EQ(0, std::memcmp(transmit, request + 40, 8));
}

TEST(ntp_packet, response_checks)
{
	unsigned char request[NTP_PACKET_SIZE];
	unsigned char response[NTP_PACKET_SIZE];
	std::string why;

	ntp_make_request(request, 3906250000.5);
	good_response(request, response);
	EXPECT_TRUE(ntp_check_response(request, response, sizeof(response), why)) << why;

	struct bad
	{
		const char* what;
		void (*spoil)(unsigned char (&)[NTP_PACKET_SIZE]);
		const char* why;
	};
	// Each entry breaks a good response in one place unless its name says otherwise. 0x24 is
	// version 4 with the mode still 4, and 0x1B is version 3 with mode 3, so each reaches just the
	// check it is meant for.
	const bad cases[] = {
		{"version 4", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[0] = 0x24; },
				"invalid NTP version in the response: 4"},
		{"client mode", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[0] = 0x1B; }, "invalid mode in the response: 3"},
		{"stratum 16", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[1] = 16; }, "invalid stratum in the response: 16"},
		{"stratum 255", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[1] = 255; },
				"invalid stratum in the response: 255"},
		{"zero transmit time", [](unsigned char (&r)[NTP_PACKET_SIZE]) { std::memset(r + 40, 0, 8); },
				"invalid transmit timestamp in the response: 0.000000"},
		{"originate differs", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[31] ^= 1; },
				"originate timestamp in the response does not match transmit timestamp in the request: "
				"0xe8d4a51080000001 0xe8d4a51080000000"},
		// The originate check comes before the version and mode checks.
		{"originate and mode", [](unsigned char (&r)[NTP_PACKET_SIZE]) { r[24] = 0; r[0] = 0; },
				"originate timestamp in the response does not match transmit timestamp in the request: "
				"0xd4a51080000000 0xe8d4a51080000000"},
	};

	for (const bad& c : cases)
	{
		unsigned char spoilt[NTP_PACKET_SIZE];

		// Every case starts from a fresh copy, so damage from one cannot hide the result of the
		// next.
		std::memcpy(spoilt, response, sizeof(spoilt));
		c.spoil(spoilt);
		EXPECT_FALSE(ntp_check_response(request, spoilt, sizeof(spoilt), why)) << c.what;
		EXPECT_EQ(c.why, why) << c.what;
	}

	// Stratum 0 is below 16 and passes.
	response[1] = 0;
	EXPECT_TRUE(ntp_check_response(request, response, sizeof(response), why)) << why;

	// The buffer is still a good response; the stated size alone, one byte short of the 48-byte
	// packet, causes the refusal.
	EXPECT_FALSE(ntp_check_response(request, response, 47, why));
	EXPECT_EQ("invalid response size: 47", why);
}
