// The NTP request and the checks of its response.
#include "ntp_packet.h"

#include "orvcommon.h"

#include <cstdint>
#include <cstring>

namespace
{

// Builds the client request and decides whether a reply belongs to it. The transmit time that
// ntp_make_request() writes at byte 40 must come back at byte 24, so the caller keeps the request
// for ntp_check_response(). That function stops at the first failed check and leaves the reason in
// why.
constexpr size_t originate_offset = 24, transmit_offset = 40;
constexpr unsigned char client_request = 0x1B;  // version 3, mode 3 (client)
constexpr int version_expected = 3, mode_server = 4, stratum_limit = 16;

uint32_t read_u32(const unsigned char* p)
{
	return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
			static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

double read_time(const unsigned char* p)
{
	return read_u32(p) + read_u32(p + 4) / 4294967296.0;
}

}  // namespace

void ntp_make_request(unsigned char (&packet)[NTP_PACKET_SIZE], double ntp_seconds)
{
	std::memset(packet, 0, sizeof(packet));
	packet[0] = client_request;

	// 32.32 fixed point, one byte at a time from the top.
	double rest = ntp_seconds / 4294967296.0;

	// The division made the time a fraction of 2^32, so each multiplication by 256 moves the next
	// byte into the whole part. For 1.5 seconds the bytes are 0 0 0 1 128 0 0 0: four of seconds,
	// then four of fraction.
	for (size_t i = 0; i < 8; i++)
	{
		rest *= 256.0;

		// For 2^32 seconds or more the whole part would not fit a byte; the cap then makes all
		// eight bytes 255.
		double byte = rest >= 255.0 ? 255.0 : static_cast<double>(static_cast<unsigned>(rest));

		packet[transmit_offset + i] = static_cast<unsigned char>(byte);
		rest -= byte;
	}
}

bool ntp_check_response(const unsigned char (&request)[NTP_PACKET_SIZE], const unsigned char* response, size_t size,
		std::string& why)
{
	// Must come first: the later checks read fixed offsets up to byte 47.
	if (NTP_PACKET_SIZE != size)
	{
		why = orv_format("invalid response size: %d", static_cast<int>(size));
		return false;
	}

	if (0 != std::memcmp(response + originate_offset, request + transmit_offset, 8))
	{
		why = orv_format("originate timestamp in the response does not match transmit timestamp in the "
				"request: 0x%04x%04x 0x%04x%04x", read_u32(response + originate_offset),
				read_u32(response + originate_offset + 4), read_u32(request + transmit_offset),
				read_u32(request + transmit_offset + 4));
		return false;
	}

	// Byte 0 holds two leap bits, three version bits and three mode bits: 0x1C gives version 3 and
	// mode 4 and passes, while 0x24 gives version 4 and is refused.
	int version = (response[0] >> 3) & 0x07;

	if (version_expected != version)
	{
		why = orv_format("invalid NTP version in the response: %d", version);
		return false;
	}

	int mode = response[0] & 0x07;

	if (mode_server != mode)
	{
		why = orv_format("invalid mode in the response: %d", mode);
		return false;
	}

	if (stratum_limit <= response[1])
	{
		why = orv_format("invalid stratum in the response: %d", response[1]);
		return false;
	}

	static constexpr unsigned char zero_time[8] = {};

	if (0 == std::memcmp(response + transmit_offset, zero_time, sizeof(zero_time)))
	{
		why = orv_format("invalid transmit timestamp in the response: %lf", read_time(response + transmit_offset));
		return false;
	}

	return true;
}
