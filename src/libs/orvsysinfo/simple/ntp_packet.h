// The NTP client packet of the NTP service check: the request and the
// checks of the server's response.
#ifndef NTP_PACKET_H
#define NTP_PACKET_H

#include <cstddef>
#include <string>

constexpr size_t NTP_PACKET_SIZE = 48;

// A client request (version 3, mode 3) whose transmit time is ntp_seconds
// (seconds since 1900).
void ntp_make_request(unsigned char (&packet)[NTP_PACKET_SIZE], double ntp_seconds);

// True when response (size bytes) answers request; otherwise false with the
// reason in why.
bool ntp_check_response(const unsigned char (&request)[NTP_PACKET_SIZE], const unsigned char* response, size_t size,
		std::string& why);

#endif
