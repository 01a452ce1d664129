// The metric table: built once at start from the per-folder lists, read-only
// while threads run, emptied at exit.
#include "orvsysinfo.h"

#include "orvlog.h"

#include <cstdlib>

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

void add_row_or_exit(const orv_metric_row& row)
{
	std::string error;
	if (orv_metrics_add(metric_from_row(row), error) != SUCCEED)
	{
		orv_log(LOG_LEVEL_CRIT, "cannot add item key: %s", error.c_str());
		std::exit(EXIT_FAILURE);
	}
}

}  // namespace

orv_agent_settings& orv_metric_settings()
{
	static orv_agent_settings settings;
	return settings;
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

void orv_metrics_setup()
{
	for (auto rows : {orv_agent_metric_rows(), orv_common_metric_rows(), orv_win32_metric_rows(),
				orv_simple_metric_rows()})
	{
		for (const orv_metric_row& row : rows)
			add_row_or_exit(row);
	}

	add_row_or_exit(orv_hostname_metric_row());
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
