// Asking the agent for one item: the connection, the request and the answer.
#ifndef ORVANE_GET_GET_QUERY_H
#define ORVANE_GET_GET_QUERY_H

#include <cstddef>
#include <string>

#include "command_line.h"

// How the connection is made: the kind and the two TLS arguments it takes.
struct get_connection
{
	int kind = 0;
	std::string tls_arg1;
	std::string tls_arg2;
};

// The connection of the checked TLS options: unencrypted without
// arguments, psk with the PSK identity, cert with the allowed agent
// certificate issuer and subject.
get_connection choose_get_connection(const get_settings& settings);

// What standard output shows for an answer of length bytes at data (which
// has a NUL after them): "ORV_NOTSUPPORTED: <message>" for a not-supported
// answer that carries a message, otherwise the answer text up to its first
// NUL; trailing carriage returns and line feeds removed, no line feed added.
std::string get_answer_text(const char* data, std::size_t length);

// Connects, sends the key and a line feed without framing, reads the answer
// until the agent closes and prints it. Failures are reported on standard
// error. SUCCEED when an answer came back (a not-supported one as well).
int query_agent(const get_settings& settings, const get_connection& connection);

#endif
