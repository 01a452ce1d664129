// Splitting one server list element into host and port.
#include "orvcomms.h"

#include <cstring>

#include "orvcommon.h"

namespace
{
int parse_port(const char* text, unsigned short& port)
{
	unsigned short value;

	// An empty text is refused here, so "host:" and "[::1]:" fail instead of falling back to the
	// default port.
	if ('\0' == *text || SUCCEED != orv_parse_unsigned(text, ORV_PARSE_UNLIMITED, &value))
		return FAIL;

	port = value;
	return SUCCEED;
}
}  // namespace

// host and port are written only on success. "[::1]:8080" gives "::1" and 8080; "[::1]" keeps
// default_port.
int parse_active_server_address(const char* element, unsigned short default_port, std::string& host,
		unsigned short& port)
{
	std::string address;
	unsigned short number = default_port;

	if ('[' == *element)
	{
		const char* end = std::strchr(element, ']');

		if (nullptr == end)
			return FAIL;

		address.assign(element + 1, end);

		if (SUCCEED != is_ip6(address.c_str()))
			return FAIL;

		if ('\0' != end[1] && (':' != end[1] || SUCCEED != parse_port(end + 2, number)))
			return FAIL;
	}
	else if (SUCCEED == is_ip6(element))
	{
		// Tested before the colon search, which would cut "::1" at its first colon and leave an
		// empty host.
		address = element;
	}
	else if (const char* colon = std::strchr(element, ':'); nullptr != colon)
	{
		address.assign(element, colon);

		if (SUCCEED != parse_port(colon + 1, number))
			return FAIL;
	}
	else
		address = element;

	// An empty host names nothing to connect to.
	if (address.empty())
		return FAIL;

	host = std::move(address);
	port = number;

	return SUCCEED;
}
