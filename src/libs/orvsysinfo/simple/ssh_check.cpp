// The SSH check: the server's identification line answered with ours.
#include "simple_checks.h"

#include "orvlog.h"

#include <cstring>
#include <string>

namespace
{
// "SSH-<major>.<minor>" at the start of the line; what follows is not looked
// at. Numbers read as the C library's "%d" reads them; one beyond int's range
// is no version number.
bool server_version(const char* line, int& major, int& minor)
{
	orv_scanned_int a, b;

	if (0 != std::strncmp(line, "SSH-", 4))
		return false;

	line += 4;

	if (SUCCEED != orv_scan_int(line, a) || !a.fits || '.' != *line++)
		return false;

	if (SUCCEED != orv_scan_int(line, b) || !b.fits)
		return false;

	major = a.value;
	minor = b.value;
	return true;
}
}  // namespace

int check_ssh(const char* host, unsigned short port, const check_deadline& deadline)
{
	orv_connection s;

	if (SUCCEED != check_connect(s, host, port, deadline) || FAIL == orv_net_recv(s, 0, 0))
	{
		orv_log(LOG_LEVEL_DEBUG, "SSH check error: %s", orv_net_error_text());
		return 0;
	}

	// Only complete lines count: the text after the last line feed is left.
	const char* data = s.data;
	const char* end = s.data + s.received_length;
	int major = 0, minor = 0;
	bool found = false;

	while (!found)
	{
		const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));

		if (nullptr == lf)
			break;

		std::string line(data, lf);

		found = server_version(line.c_str(), major, minor);
		data = lf + 1;
	}

	std::string reply = found ? orv_format("SSH-%d.%d-orvane_agent\r\n", major, minor) : "0\n";

	if (SUCCEED != orv_net_send(s, reply.c_str(), reply.size(), 0, 0))
	{
		orv_log(LOG_LEVEL_DEBUG, "SSH check error: %s", orv_net_error_text());
		return 0;
	}

	return found ? 1 : 0;
}
