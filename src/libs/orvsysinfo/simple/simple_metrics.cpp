// Checks of other hosts and network services. Rows are data, in table order.
#include "simple_checks.h"

#include <array>

namespace
{

// Lists each network check as a row of key, flags, handler and sample parameters, and hands the
// whole table out as a span. Keys can share a handler: net.tcp.dns runs the same net_dns as
// net.dns, and net_service answers for both TCP and UDP. The DNS samples join a comma to the zone
// literal, which leaves their first parameter empty.
constexpr std::array simple_rows{
	orv_metric_row{"web.page.get", METRIC_FLAG_PARAMS, web_page_get, "localhost,,80"},
	orv_metric_row{"web.page.perf", METRIC_FLAG_PARAMS, web_page_perf, "localhost,,80"},
	orv_metric_row{"web.page.regexp", METRIC_FLAG_PARAMS, web_page_regexp, "localhost,,80,OK"},
	orv_metric_row{"net.dns", METRIC_FLAG_PARAMS, net_dns, "," ORV_DNS_DEFAULT_ZONE},
	orv_metric_row{"net.dns.record", METRIC_FLAG_PARAMS, net_dns_record, "," ORV_DNS_DEFAULT_ZONE},
	orv_metric_row{"net.tcp.dns", METRIC_FLAG_PARAMS, net_dns, "," ORV_DNS_DEFAULT_ZONE},
	orv_metric_row{"net.tcp.dns.query", METRIC_FLAG_PARAMS, net_dns_record, "," ORV_DNS_DEFAULT_ZONE},
	orv_metric_row{"net.tcp.port", METRIC_FLAG_PARAMS, net_tcp_port, ",80"},
	orv_metric_row{"net.tcp.service", METRIC_FLAG_PARAMS, net_service, "ssh,127.0.0.1,22"},
	orv_metric_row{"net.tcp.service.perf", METRIC_FLAG_PARAMS, net_service_perf, "ssh,127.0.0.1,22"},
	orv_metric_row{"net.udp.service", METRIC_FLAG_PARAMS, net_service, "ntp,127.0.0.1,123"},
	orv_metric_row{"net.udp.service.perf", METRIC_FLAG_PARAMS, net_service_perf, "ntp,127.0.0.1,123"},
};

}  // namespace

std::span<const orv_metric_row> orv_simple_metric_rows()
{
	// The span points into the constexpr array, which lives as long as the program, so callers may
	// keep it.
	return simple_rows;
}
