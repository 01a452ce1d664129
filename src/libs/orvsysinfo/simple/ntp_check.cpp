// The NTP service check: one request datagram, one response.
#include "ntp_packet.h"
#include "simple_checks.h"

#include "orvlog.h"

int check_ntp(const char* host, unsigned short port, const check_deadline& deadline)
{
	orv_connection s;
	const std::string source_ip = orv_metric_settings().source_ip.value_or("");
	unsigned char request[NTP_PACKET_SIZE];

	if (SUCCEED != orv_dgram_connect(s, source_ip.empty() ? nullptr : source_ip.c_str(), host, port,
			deadline.seconds_left()))
	{
		orv_log(LOG_LEVEL_DEBUG, "NTP check error: %s", orv_net_error_text());
		return 0;
	}

	ntp_make_request(request, orv_clock_ntp_seconds());

	if (SUCCEED != orv_dgram_send(s, reinterpret_cast<const char*>(request), sizeof(request), 0) ||
			SUCCEED != orv_dgram_recv(s, deadline.seconds_left()))
	{
		orv_log(LOG_LEVEL_DEBUG, "NTP check error: %s", orv_net_error_text());
		orv_dgram_close(s);
		return 0;
	}

	std::string why;
	bool good = ntp_check_response(request, reinterpret_cast<const unsigned char*>(s.data), s.received_length, why);

	if (!good)
		orv_log(LOG_LEVEL_DEBUG, "%s", why.c_str());

	orv_dgram_close(s);

	return good ? 1 : 0;
}
