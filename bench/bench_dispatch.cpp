// The item framework's hot path: one passive check of agent.ping through the
// dispatcher, and the item key parser on keys of growing complexity. The
// baseline cuts the same texts at every comma into owned strings, the least
// work any parser that hands out parameters must do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvsysinfo.h"

namespace
{
const char* const keys[] = {
	"agent.ping",
	"system.cpu.load[all,avg1]",
	"vfs.file.regexp[\"c:\\windows\\win.ini\",\"a,b\",,\"[x]\",1,100]",
	"wmi.get[root\\cimv2,\"select Caption, Version from Win32_OperatingSystem where Primary = 'true'\"]",
};

class metric_table
{
public:
	metric_table()
	{
		if (std::string error; SUCCEED != orv_metrics_setup(error))
		{
			std::fprintf(stderr, "ERROR: %s\n", error.c_str());
			std::exit(1);
		}
	}
	~metric_table() { orv_metrics_release(); }
};

void dispatch(benchmark::State& state, unsigned flags)
{
	metric_table table;
	orv_metric_result result;

	for (auto _ : state)
	{
		int rc = orv_dispatch_item("agent.ping", flags, result);
		benchmark::DoNotOptimize(rc);
		result = orv_metric_result();
	}
}

void BM_dispatch_agent_ping(benchmark::State& state)
{
	dispatch(state, 0);
}

// As the passive listener asks: aliases resolved first (none defined).
void BM_dispatch_agent_ping_alias(benchmark::State& state)
{
	dispatch(state, DISPATCH_ALIAS);
}

void BM_parse_item_key(benchmark::State& state)
{
	const char* key = keys[state.range(0)];
	orv_item_request request;

	for (auto _ : state)
	{
		int rc = orv_parse_item_request(key, request);
		benchmark::DoNotOptimize(rc);
		orv_free_item_request(request);
	}

	state.SetLabel(key);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::strlen(key)));
}

void BM_split_baseline(benchmark::State& state)
{
	const std::string key = keys[state.range(0)];
	std::vector<std::string> parts;

	for (auto _ : state)
	{
		parts.clear();
		for (size_t start = 0;;)
		{
			size_t comma = key.find(',', start);
			parts.emplace_back(key, start, std::string::npos == comma ? std::string::npos : comma - start);
			if (std::string::npos == comma)
				break;
			start = comma + 1;
		}
		benchmark::DoNotOptimize(parts.data());
	}

	state.SetLabel(key);
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(key.size()));
}
}  // namespace

BENCHMARK(BM_dispatch_agent_ping);
BENCHMARK(BM_dispatch_agent_ping_alias);
BENCHMARK(BM_parse_item_key)->DenseRange(0, 3);
BENCHMARK(BM_split_baseline)->DenseRange(0, 3);

BENCHMARK_MAIN();
