// The metric table: built once at start from the per-folder lists, read-only
// while threads run, emptied at exit.
#include "orvsysinfo.h"

#include "orvlog.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

namespace
{

std::vector<orv_metric>& metric_table()
{
	static std::vector<orv_metric> table;
	return table;
}

orv_metric metric_from_row(const orv_metric_row& row)
{
	orv_metric metric;
	metric.key = row.key;
	metric.flags = row.flags;
	metric.handler = row.handler;
	if (row.test_params != nullptr)
		metric.test_params = row.test_params;
	return metric;
}

// Every built-in key in table order; system.hostname comes last of all, on
// its own.
constexpr std::string_view table_order[] = {
	"agent.hostname", "agent.ping", "agent.version", "system.localtime", "system.run", "web.page.get",
	"web.page.perf", "web.page.regexp", "vfs.file.size", "vfs.file.time", "vfs.file.exists", "vfs.file.contents",
	"vfs.file.regexp", "vfs.file.regmatch", "vfs.file.md5sum", "vfs.file.cksum", "net.dns", "net.dns.record",
	"net.tcp.dns", "net.tcp.dns.query", "net.tcp.port", "system.users.num", "log", "logrt", "eventlog",
	"eventlog_ext", "vfs.fs.size", "vfs.fs.discovery", "net.tcp.listen", "net.if.in", "net.if.out", "net.if.total",
	"net.if.discovery", "net.if.list", "vm.memory.size", "proc.num", "system.cpu.util", "system.cpu.load",
	"system.cpu.num", "system.cpu.discovery", "system.sw.arch", "system.swap.size", "vm.vmemory.size",
	"system.uptime", "system.uname", "service.discovery", "service.info", "service_state", "services",
	"perf_counter", "proc_info", "__UserPerfCounter", "wmi.get", "net.tcp.service", "net.tcp.service.perf",
	"net.udp.service", "net.udp.service.perf",
};

size_t table_position(const char* key)
{
	for (size_t i = 0; i < std::size(table_order); i++)
	{
		if (table_order[i] == key)
			return i;
	}

	return std::size(table_order);
}

int add_row(const orv_metric_row& row, std::string& error)
{
	if (std::string reason; orv_metrics_add(metric_from_row(row), reason) != SUCCEED)
	{
		error = orv_format("cannot add item key: %s", reason.c_str());
		return FAIL;
	}

	return SUCCEED;
}

// The record that metrics read when a program has handed one over.
orv_agent_settings* settings_in_use = nullptr;

}  // namespace

orv_agent_settings& orv_metric_settings()
{
	static orv_agent_settings own;
	return nullptr != settings_in_use ? *settings_in_use : own;
}

void orv_metric_settings_use(orv_agent_settings* settings)
{
	settings_in_use = settings;
}

int orv_metrics_add(const orv_metric& metric, std::string& error)
{
	if (orv_metrics_find(metric.key) != nullptr)
	{
		error = orv_format("key \"%s\" already exists", metric.key.c_str());
		return FAIL;
	}

	metric_table().push_back(metric);
	return SUCCEED;
}

int orv_metrics_setup(std::string& error)
{
	std::vector<orv_metric_row> rows;

	for (auto list : {orv_agent_metric_rows(), orv_common_metric_rows(), orv_win32_metric_rows(),
				orv_simple_metric_rows()})
	{
		rows.insert(rows.end(), list.begin(), list.end());
	}

	// The lists live with their handlers; the order in which the table holds
	// them (and -p prints them) is this one, whatever file a row comes from.
	// A key missing here keeps its list's place after the known ones.
	std::stable_sort(rows.begin(), rows.end(), [](const orv_metric_row& a, const orv_metric_row& b) {
		return table_position(a.key) < table_position(b.key);
	});

	for (const orv_metric_row& row : rows)
	{
		if (SUCCEED != add_row(row, error))
			return FAIL;
	}

	return add_row(orv_hostname_metric_row(), error);
}

void orv_metrics_release()
{
	std::vector<orv_metric>().swap(metric_table());
}

const std::vector<orv_metric>& orv_metrics()
{
	return metric_table();
}

const orv_metric* orv_metrics_find(const std::string& key)
{
	for (const orv_metric& metric : metric_table())
	{
		if (metric.key == key)
			return &metric;
	}

	return nullptr;
}
