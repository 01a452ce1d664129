// The ServerActive list.
#include "active_server_list.h"

#include "orvcommon.h"
#include "orvcomms.h"

int add_active_server(std::vector<active_server>& servers, const std::string& host, unsigned short port)
{
	for (const active_server& server : servers)
	{
		if (server.host == host && server.port == port)
			return FAIL;
	}

	servers.push_back(active_server{host, port});
	return SUCCEED;
}

int parse_active_servers(const char* text, std::vector<active_server>& servers, std::string& error)
{
	const std::string list = text;
	size_t start = 0;

	for (;;)
	{
		const size_t comma = list.find(',', start);
		const std::string element = list.substr(start, std::string::npos == comma ? comma : comma - start);
		std::string host;
		unsigned short port;

		if (SUCCEED != parse_active_server_address(element.c_str(), ORV_DEFAULT_SERVER_PORT, host, port))
		{
			error = orv_format("error parsing a \"ServerActive\" option: address \"%s\" is invalid",
					element.c_str());
			return FAIL;
		}

		if (SUCCEED != add_active_server(servers, host, port))
		{
			error = orv_format("error parsing a \"ServerActive\" option: address \"%s\" specified more than once",
					element.c_str());
			return FAIL;
		}

		if (std::string::npos == comma)
			return SUCCEED;

		start = comma + 1;
	}
}
