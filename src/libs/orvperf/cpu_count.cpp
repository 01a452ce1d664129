// The processors of the host, in their groups.
#include "perf_internal.h"

#include "orv_cpu_collector.h"

#include <numeric>

namespace
{
// While null, orv_cpu_system_groups() answers.
std::vector<int> (*groups_source)() = nullptr;
}  // namespace

std::vector<int> orv_cpu_groups()
{
	return nullptr != groups_source ? groups_source() : orv_cpu_system_groups();
}

void orv_cpu_set_groups_source(std::vector<int> (*source)())
{
	groups_source = source;
}

// Sums orv_cpu_groups(), so an installed source changes this count too: groups {64, 8} give 72,
// and an empty list gives 0.
int orv_cpu_count()
{
	const std::vector<int> groups = orv_cpu_groups();
	return std::accumulate(groups.begin(), groups.end(), 0);
}
