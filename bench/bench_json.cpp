// The JSON hot paths of the agent: building an "agent data" upload and
// reading a list of active checks. Each is run next to a baseline doing the
// least work on the same bytes, and the ratio is printed at the end, since
// absolute times on shared machines are noise.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
constexpr int value_count = 100;

void write_agent_data(orv_json_writer& j)
{
	char key[64], value[64];

	orv_json_put_value(j, "request", "agent data", orv_json_kind::text);
	orv_json_put_array(j, "data");
	for (int i = 0; i < value_count; i++)
	{
		snprintf(key, sizeof(key), "system.cpu.load[all,avg%d]", i);
		snprintf(value, sizeof(value), "%d.%02d", i, i % 100);
		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "host", "Windows host \"one\"", orv_json_kind::text);
		orv_json_put_value(j, "key", key, orv_json_kind::text);
		orv_json_put_value(j, "value", value, orv_json_kind::text);
		orv_json_put_uint64(j, "clock", 1700000000u + static_cast<unsigned>(i));
		orv_json_put_uint64(j, "ns", 123456789u);
		orv_json_close_level(j);
	}
	orv_json_close_level(j);
	orv_json_put_uint64(j, "clock", 1700000100u);
	orv_json_put_uint64(j, "ns", 987654321u);
}

void BM_json_write_agent_data(benchmark::State& state)
{
	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	for (auto _ : state)
	{
		orv_json_writer_reset(j);
		write_agent_data(j);
		benchmark::DoNotOptimize(j.buffer);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * j.size));
}
BENCHMARK(BM_json_write_agent_data);

// Baseline: the same text appended with printf formatting, without escaping.
void BM_baseline_write_agent_data(benchmark::State& state)
{
	std::string text;
	char element[256];

	for (auto _ : state)
	{
		text.assign(R"({"request":"agent data","data":[)");
		for (int i = 0; i < value_count; i++)
		{
			snprintf(element, sizeof(element),
					R"(%s{"host":"Windows host \"one\"","key":"system.cpu.load[all,avg%d]","value":"%d.%02d",)"
					R"("clock":%u,"ns":123456789})",
					0 == i ? "" : ",", i, i, i % 100, 1700000000u + static_cast<unsigned>(i));
			text += element;
		}
		text += R"(],"clock":1700000100,"ns":987654321})";
		benchmark::DoNotOptimize(text.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_baseline_write_agent_data);

std::string make_check_list()
{
	std::string text = R"({"response":"success","data":[)";

	for (int i = 0; i < value_count; i++)
	{
		text += (0 == i ? "" : ",");
		text += R"({"key":"logrt[\"c:\\logs\\app)" + std::to_string(i) + R"(.log\",error]","delay":30,)"
				R"("lastlogsize":)" + std::to_string(i * 1000) + R"(,"mtime":0})";
	}
	text += R"(],"regexp":[{"name":"errors","expression":"^ERR","expression_type":0,"exp_delimiter":",",)"
			R"("case_sensitive":1}]})";
	return text;
}

void BM_json_read_check_list(benchmark::State& state)
{
	const std::string text = make_check_list();
	char buf[2048];

	for (auto _ : state)
	{
		orv_json_span root, data, item;

		if (SUCCEED != orv_json_parse_text(text.c_str(), root) ||
				SUCCEED != orv_json_get_value(root, "response", buf, sizeof(buf)) ||
				SUCCEED != orv_json_span_by_name(root, "data", data))
		{
			state.SkipWithError(orv_json_last_error());
			return;
		}
		for (const char* p = orv_json_next_element(data, nullptr); nullptr != p; p = orv_json_next_element(data, p))
		{
			orv_json_open_span(p, item);
			for (const char* name : {"key", "key_orig", "delay", "lastlogsize", "mtime"})
				benchmark::DoNotOptimize(orv_json_get_value(item, name, buf, sizeof(buf)));
		}
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_json_read_check_list);

// Baseline: one pass over the same bytes that finds every quote.
void BM_baseline_read_check_list(benchmark::State& state)
{
	const std::string text = make_check_list();

	for (auto _ : state)
	{
		size_t quotes = 0;

		for (const char* p = text.c_str(); nullptr != (p = strchr(p, '"')); p++)
			quotes++;
		benchmark::DoNotOptimize(quotes);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_baseline_read_check_list);

// Prints the usual table and then each product benchmark's time as a
// multiple of its baseline.
class ratio_reporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
		{
			if (0 < run.iterations)
				times_[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const auto& [name, time] : times_)
		{
			if (0 != name.rfind("BM_json_", 0))
				continue;

			const auto baseline = times_.find("BM_baseline_" + name.substr(8));

			if (times_.end() != baseline && 0 < baseline->second)
				printf("%s: %.2f x baseline\n", name.c_str(), time / baseline->second);
		}
	}

private:
	std::map<std::string, double> times_;
};
}  // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;

	ratio_reporter reporter;

	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
