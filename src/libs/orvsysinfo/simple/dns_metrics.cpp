// net.dns and net.dns.record (and their older names net.tcp.dns and
// net.tcp.dns.query): one query of the system resolver.
#include "dns_records.h"
#include "simple_checks.h"

#include <climits>

namespace
{

constexpr size_t max_zone_bytes = 2047;
// The answer lines of net.dns.record are cut to this many bytes.
constexpr size_t max_answer_bytes = 2047;

struct dns_request
{
	std::string zone;
	uint16_t type = 6;  // SOA
	bool tcp = false;
};

int read_count(const orv_item_request& request, int index, const char* message, orv_metric_result& result)
{
	unsigned value;

	if (!orv_item_param_is_default(request, index) &&
			SUCCEED != orv_parse_unsigned(orv_item_param(request, index), ORV_PARSE_UNLIMITED, &value, 1, INT_MAX))
	{
		orv_result_set_msg(result, message);
		return METRIC_FAIL;
	}

	return METRIC_OK;
}

int read_dns_request(const orv_item_request& request, dns_request& dns, orv_metric_result& result)
{
	if (6 < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	// The first parameter, a server address, is accepted and not used: the
	// system's resolver configuration names the servers.
	dns.zone = check_host_param(request, 1, max_zone_bytes, ORV_DNS_DEFAULT_ZONE);

	if (!orv_item_param_is_default(request, 2))
	{
		std::optional<uint16_t> code = dns_type_code(orv_item_param(request, 2));

		if (!code)
		{
			orv_result_set_msg(result, "Invalid third parameter.");
			return METRIC_FAIL;
		}

		dns.type = *code;
	}

	// The time-out and the count of tries are checked only: the system
	// resolver applies its own.
	if (METRIC_OK != read_count(request, 3, "Invalid fourth parameter.", result) ||
			METRIC_OK != read_count(request, 4, "Invalid fifth parameter.", result))
	{
		return METRIC_FAIL;
	}

	if (!orv_item_param_is_default(request, 5))
	{
		std::string_view protocol = orv_item_param(request, 5);

		if ("tcp" == protocol)
			dns.tcp = true;
		else if ("udp" != protocol)
		{
			orv_result_set_msg(result, "Invalid sixth parameter.");
			return METRIC_FAIL;
		}
	}

	return METRIC_OK;
}

}  // namespace

int net_dns(const orv_item_request& request, orv_metric_result& result)
{
	dns_request dns;
	std::vector<dns_record> records;
	int status = 0;

	if (METRIC_OK != read_dns_request(request, dns, result))
		return METRIC_FAIL;

	orv_result_set_uint(result, dns_query(dns.zone, dns.type, dns.tcp, records, status) ? 1 : 0);

	return METRIC_OK;
}

int net_dns_record(const orv_item_request& request, orv_metric_result& result)
{
	dns_request dns;
	std::vector<dns_record> records;
	int status = 0;

	if (METRIC_OK != read_dns_request(request, dns, result))
		return METRIC_FAIL;

	if (!dns_query(dns.zone, dns.type, dns.tcp, records, status))
	{
		orv_result_set_msg(result, orv_format("Cannot perform DNS query: [%d]", status));
		return METRIC_FAIL;
	}

	orv_result_set_text(result, dns_format_records(records, max_answer_bytes));

	return METRIC_OK;
}
