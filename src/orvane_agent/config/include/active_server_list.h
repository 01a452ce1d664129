// The agent's active servers: the ServerActive list split into hosts and
// ports, in the order written, without repetitions.
#ifndef ORVANE_AGENT_ACTIVE_SERVER_LIST_H
#define ORVANE_AGENT_ACTIVE_SERVER_LIST_H

#include <string>
#include <vector>

// Port of an active server whose address names none.
constexpr unsigned short ORV_DEFAULT_SERVER_PORT = 10051;

struct active_server
{
	std::string host;  // as written, without brackets
	unsigned short port;
};

// Appends host:port unless an entry with the byte-identical host and the same
// port exists; FAIL for such a duplicate.
int add_active_server(std::vector<active_server>& servers, const std::string& host, unsigned short port);

// Splits text at every comma and adds each element. On FAIL, error holds the
// message for the first invalid or repeated element and servers holds the
// elements before it.
int parse_active_servers(const char* text, std::vector<active_server>& servers, std::string& error);

#endif
