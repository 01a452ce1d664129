// One element of a server list ("host", "host:port", "[ipv6]", "[ipv6]:port"
// or a bare IPv6 address) split into host and port.
#ifndef ORVANE_SENDER_SERVER_ADDRESS_H
#define ORVANE_SENDER_SERVER_ADDRESS_H

#include <string>

// Splits element into host (without brackets) and port; default_port is used
// when the element names none. FAIL when the element is not a valid address:
// an unclosed or non-IPv6 bracket, text after the closing bracket other than
// ":port", a port that is not a decimal number from 0 to 65535, or an empty
// host. host and port are written only on success.
int parse_active_server_address(const char* element, unsigned short default_port, std::string& host,
		unsigned short& port);

#endif
