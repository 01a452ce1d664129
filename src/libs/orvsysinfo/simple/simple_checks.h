// Shared pieces of the network and service checks: the time bound of a whole
// check, parameter helpers, the generic service probe and the handlers.
#ifndef SIMPLE_CHECKS_H
#define SIMPLE_CHECKS_H

#include "orvcomms.h"
#include "orvsysinfo.h"

#include <cstddef>
#include <string>

// The zone that the DNS items ask about when none is given.
#ifndef ORV_DNS_DEFAULT_ZONE
#define ORV_DNS_DEFAULT_ZONE "orvane.com"
#endif

// A check may take Timeout seconds as a whole, connecting included: every
// connect, read and write of it waits only for what is left of that time.
class check_deadline
{
public:
	check_deadline();

	// The orv_clock_elapsed_seconds() reading when the check's time is up.
	double at() const { return at_; }
	// What is left, in whole seconds rounded up and at least 1: the time
	// limit of the next step.
	int seconds_left() const;

private:
	double at_;
};

// The host parameter at index, cut to max_bytes; default_host when it is
// absent or empty (null default: the empty text).
std::string check_host_param(const orv_item_request& request, int index, size_t max_bytes,
		const char* default_host);

// A port parameter: a decimal number from 0 to 65535.
bool check_parse_port(const char* text, unsigned short& port);

// Connects without encryption from SourceIP within what is left of the
// deadline, and bounds the rest of the connection's life by it.
int check_connect(orv_connection& s, const char* host, unsigned short port, const check_deadline& deadline);

// What a greeting test makes of one received line.
enum class greeting_step
{
	matched,
	failed,
	more,
};
using greeting_test = greeting_step (*)(const char* line);

// Connects, sends request (when given), reads lines through test (when
// given) and, when everything went as expected, sends closing (when given):
// 1 or 0, never a failure.
int orv_probe_service(const char* host, unsigned short port, const check_deadline& deadline, const char* request,
		greeting_test test, const char* closing);

// The checks with an exchange of their own: 1 or 0.
int check_ssh(const char* host, unsigned short port, const check_deadline& deadline);
int check_telnet(const char* host, unsigned short port, const check_deadline& deadline);
int check_ntp(const char* host, unsigned short port, const check_deadline& deadline);

// Handlers.
int net_tcp_port(const orv_item_request& request, orv_metric_result& result);
int net_service(const orv_item_request& request, orv_metric_result& result);
int net_service_perf(const orv_item_request& request, orv_metric_result& result);
int net_dns(const orv_item_request& request, orv_metric_result& result);
int net_dns_record(const orv_item_request& request, orv_metric_result& result);
int web_page_get(const orv_item_request& request, orv_metric_result& result);
int web_page_perf(const orv_item_request& request, orv_metric_result& result);
int web_page_regexp(const orv_item_request& request, orv_metric_result& result);

#endif
