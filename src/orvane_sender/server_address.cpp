// Splitting one server list element into host and port.
#include "server_address.h"

#include <string_view>

#include "orvcommon.h"

namespace
{
// A port is a decimal number from 0 to 65535, digits only.
int parse_port(std::string_view text, unsigned short& port)
{
	if (text.empty())
		return FAIL;

	return orv_parse_unsigned(text.data(), text.size(), &port);
}
}  // namespace

int parse_active_server_address(const char* element, unsigned short default_port, std::string& host,
		unsigned short& port)
{
	const std::string_view text(element);
	std::string address;
	unsigned short number = default_port;

	if (text.starts_with('['))
	{
		const size_t close = text.find(']');

		if (std::string_view::npos == close)
			return FAIL;

		address = text.substr(1, close - 1);

		if (SUCCEED != is_ip6(address.c_str()))
			return FAIL;

		const std::string_view rest = text.substr(close + 1);

		if (!rest.empty() && (!rest.starts_with(':') || SUCCEED != parse_port(rest.substr(1), number)))
			return FAIL;
	}
	else if (SUCCEED == is_ip6(element))
	{
		address = text;
	}
	else if (const size_t colon = text.find(':'); std::string_view::npos != colon)
	{
		address = text.substr(0, colon);

		if (SUCCEED != parse_port(text.substr(colon + 1), number))
			return FAIL;
	}
	else
		address = text;

	// An empty host names nothing to connect to.
	if (address.empty())
		return FAIL;

	host = std::move(address);
	port = number;

	return SUCCEED;
}
