// net.tcp.port and the service checks: net.tcp.service, net.udp.service and
// their .perf forms, with the table of TCP services and their greetings.
#include "simple_checks.h"

#include "item_checks.h"

#include <cstring>
#include <string_view>

namespace
{

// Answers whether a service can be reached, as 1 or 0, or as the seconds the check took.
// net_service() and net_service_perf() both go through run_service_check(), which validates the
// parameters, then uses the item key to choose between the NTP check and a row of tcp_services.
// The row decides the default port and whether the generic probe, with its greeting test, or a
// dedicated exchange runs. A service that is down is a good result of 0; METRIC_FAIL is kept for
// requests that cannot be carried out. net_tcp_port() skips the table and only probes the
// connection.
constexpr size_t max_host_bytes = 255;
constexpr const char* default_host = "127.0.0.1";

bool begins(const char* line, std::string_view prefix)
{
	// A line shorter than prefix differs at its terminator, so nothing is read past its end.
	return 0 == std::strncmp(line, prefix.data(), prefix.size());
}

// "220-" continues the greeting on the next line; "220" followed by the end
// of the line or a blank ends it well.
greeting_step smtp_greeting(const char* line)
{
	if (!begins(line, "220"))
		return greeting_step::failed;

	// The matched prefix proves that line has three characters, so line[3] is at worst the
	// terminator.
	if ('-' == line[3])
		return greeting_step::more;

	if ('\0' == line[3] || ' ' == line[3])
		return greeting_step::matched;

	return greeting_step::failed;
}

greeting_step ftp_greeting(const char* line)
{
	// Never reports failed: a line such as "220-Welcome" just makes the probe read on until "220 "
	// arrives or the probe itself gives up.
	return begins(line, "220 ") ? greeting_step::matched : greeting_step::more;
}

greeting_step pop_greeting(const char* line)
{
	return begins(line, "+OK") ? greeting_step::matched : greeting_step::failed;
}

greeting_step nntp_greeting(const char* line)
{
	// Both codes are a ready server; 201 only means that posting is not allowed.
	return begins(line, "200") || begins(line, "201") ? greeting_step::matched : greeting_step::failed;
}

greeting_step imap_greeting(const char* line)
{
	return begins(line, "* OK") ? greeting_step::matched : greeting_step::failed;
}

enum class exchange
{
	probe,
	ssh,
	telnet,
	not_compiled,
};

// One row of the service table. A null test or closing leaves that step out of the probe, so for
// http and tcp the connection alone is enough.
struct tcp_service
{
	std::string_view name;
	int default_port;  // -1: the port parameter is required
	exchange kind;
	greeting_test test;
	const char* closing;      // sent before closing after a good greeting
	const char* unavailable;  // the message of a service not compiled in
};

constexpr tcp_service tcp_services[] = {
	{"ssh", 22, exchange::ssh, nullptr, nullptr, nullptr},
	{"smtp", 25, exchange::probe, smtp_greeting, "QUIT\r\n", nullptr},
	{"ftp", 21, exchange::probe, ftp_greeting, "QUIT\r\n", nullptr},
	{"http", 80, exchange::probe, nullptr, nullptr, nullptr},
	{"pop", 110, exchange::probe, pop_greeting, "QUIT\r\n", nullptr},
	{"nntp", 119, exchange::probe, nntp_greeting, "QUIT\r\n", nullptr},
	{"imap", 143, exchange::probe, imap_greeting, "a1 LOGOUT\r\n", nullptr},
	{"tcp", -1, exchange::probe, nullptr, nullptr, nullptr},
	{"telnet", 23, exchange::telnet, nullptr, nullptr, nullptr},
	{"ldap", 389, exchange::not_compiled, nullptr, nullptr, "Support for LDAP check was not compiled in."},
	{"https", 443, exchange::not_compiled, nullptr, nullptr, "Support for HTTPS check was not compiled in."},
};

constexpr unsigned short ntp_port = 123;

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid and must not be freed; null means an unknown name.
const tcp_service* find_tcp_service(std::string_view name)
{
	for (const tcp_service& service : tcp_services)
	{
		if (service.name == name)
			return &service;
	}

	return nullptr;
}

// The check behind both forms of the service keys: METRIC_OK with the 1 or 0
// in value, or METRIC_FAIL with the message set.
int run_service_check(const orv_item_request& request, orv_metric_result& result, int& value)
{
	check_deadline deadline;

	if (SUCCEED != orv_check_first_param(request, 3, result))
		return METRIC_FAIL;

	std::string_view service = orv_item_param(request, 0);
	std::string host = check_host_param(request, 1, max_host_bytes, default_host);
	bool port_given = !orv_item_param_is_default(request, 2);
	unsigned short port = 0;

	if (port_given && !check_parse_port(orv_item_param(request, 2), port))
	{
		orv_result_set_msg(result, "Invalid third parameter.");
		return METRIC_FAIL;
	}

	if (!request.key.starts_with("net.tcp.service"))
	{
		if ("ntp" != service)
		{
			orv_result_set_msg(result, "Invalid first parameter.");
			return METRIC_FAIL;
		}

		value = check_ntp(host.c_str(), port_given ? port : ntp_port, deadline);
		return METRIC_OK;
	}

	const tcp_service* entry = find_tcp_service(service);

	if (nullptr == entry)
	{
		orv_result_set_msg(result, "Invalid first parameter.");
		return METRIC_FAIL;
	}

	if (exchange::not_compiled == entry->kind)
	{
		orv_result_set_msg(result, entry->unavailable);
		return METRIC_FAIL;
	}

	if (!port_given)
	{
		if (0 > entry->default_port)
		{
			orv_result_set_msg(result, "Invalid third parameter.");
			return METRIC_FAIL;
		}

		port = static_cast<unsigned short>(entry->default_port);
	}

	switch (entry->kind)
	{
		case exchange::ssh:
			value = check_ssh(host.c_str(), port, deadline);
			break;
		case exchange::telnet:
			value = check_telnet(host.c_str(), port, deadline);
			break;
		default:
			value = orv_probe_service(host.c_str(), port, deadline, nullptr, entry->test, entry->closing);
			break;
	}

	return METRIC_OK;
}

}  // namespace

int net_tcp_port(const orv_item_request& request, orv_metric_result& result)
{
	check_deadline deadline;

	if (2 < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	unsigned short port;

	// Unlike in the service keys, the port is the second parameter and has no default. port is
	// read only after check_parse_port() has succeeded.
	if (orv_item_param_is_default(request, 1) || !check_parse_port(orv_item_param(request, 1), port))
	{
		orv_result_set_msg(result, "Invalid second parameter.");
		return METRIC_FAIL;
	}

	std::string host = check_host_param(request, 0, max_host_bytes, default_host);

	orv_result_set_uint(result, static_cast<uint64_t>(
			orv_probe_service(host.c_str(), port, deadline, nullptr, nullptr, nullptr)));

	return METRIC_OK;
}

int net_service(const orv_item_request& request, orv_metric_result& result)
{
	int value = 0;

	if (METRIC_OK != run_service_check(request, result, value))
		return METRIC_FAIL;

	orv_result_set_uint(result, static_cast<uint64_t>(value));

	return METRIC_OK;
}

int net_service_perf(const orv_item_request& request, orv_metric_result& result)
{
	// The time counts from the start of the handler.
	double start = orv_clock_seconds();
	int value = 0;

	if (METRIC_OK != run_service_check(request, result, value))
		return METRIC_FAIL;

	double seconds = 0.0;

	// A service that is down keeps 0.0, whatever time the attempt took.
	if (0 != value)
	{
		constexpr double least = 0.0001;

		// The lower bound keeps a very fast success apart from the 0 of a failure: 0.00002 seconds
		// is reported as 0.0001.
		seconds = orv_clock_seconds() - start;
		if (least > seconds)
			seconds = least;
	}

	orv_result_set_dbl(result, seconds);

	return METRIC_OK;
}
