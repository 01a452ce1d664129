// The JSON hot paths of the agent, each next to a well-known JSON library
// doing the same job in the same run:
// - building an "agent data" upload of 65535 values with the compact writer,
//   against a streaming writer that produces the identical text;
// - validating and walking a 10 MB list of active checks the way the agent
//   reads it, against a document parser followed by the same walk.
// Before anything is timed, both sides of each pair must give the same result
// (byte-identical text; the same extracted values), or the program fails.
// At the end each product benchmark's median CPU time is printed as a multiple
// of the library's, against the goal of 1.5.
//
// Defaults: 5 repetitions of each benchmark, aggregates only; both can be
// overridden on the command line (--benchmark_repetitions=N ...).
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "orvcommon.h"
#include "orvjson.h"

namespace
{
constexpr int value_count = 65535;
constexpr size_t check_list_size = 10 * 1024 * 1024;
constexpr int regexp_count = 500;
constexpr double goal_ratio = 1.5;

// ---- the "agent data" upload ----

// One buffered value, as the agent's value buffer holds it.
struct buffered_value
{
	std::string host;
	std::string key;
	std::string value;
	bool not_supported = false;
	bool log_item = false;    // carries lastlogsize
	bool logrt_item = false;  // carries mtime too
	uint64_t lastlogsize = 0;
	uint64_t mtime = 0;
	uint64_t clock = 0;
	uint64_t ns = 0;
};

// A realistic mix: plain numbers, log lines with quotes, backslashes, tabs,
// line ends, a control byte and UTF-8, and now and then an error text of an
// unsupported item. The control bytes are those whose escape is written with
// digits only, so that the case of hexadecimal letters never matters.
std::vector<buffered_value> make_values()
{
	static const char* const hosts[] = {"WIN-SRV-01", "db \"primary\" node", "web01.corp.example"};
	std::vector<buffered_value> values(value_count);
	char text[256];

	for (int i = 0; i < value_count; i++)
	{
		buffered_value& v = values[static_cast<size_t>(i)];

		v.host = hosts[i % 3];
		v.clock = 1700000000u + static_cast<unsigned>(i / 50);
		v.ns = static_cast<uint64_t>(i) * 7919u % 1000000000u;
		switch (i % 6)
		{
			case 0:
				snprintf(text, sizeof(text), "system.cpu.load[all,avg%d]", 1 + i % 15);
				v.key = text;
				snprintf(text, sizeof(text), "%d.%06d", i % 8, i * 37 % 1000000);
				v.value = text;
				break;
			case 1:
				snprintf(text, sizeof(text), "perf_counter[\"\\Processor(%d)\\%% Processor Time\"]", i % 16);
				v.key = text;
				snprintf(text, sizeof(text), "%d", i % 100);
				v.value = text;
				break;
			case 2:
				snprintf(text, sizeof(text), "logrt[\"c:\\logs\\app%d_.*\\.log\",ERROR]", i % 20);
				v.key = text;
				snprintf(text, sizeof(text),
						"2024-01-01 12:00:%02d\tERROR\t[worker %d] cannot open \"c:\\data\\file%d.dat\": "
						"access denied (caf\xc3\xa9)\r\n",
						i % 60, i % 32, i);
				v.value = text;
				v.log_item = true;
				v.logrt_item = true;
				v.lastlogsize = static_cast<uint64_t>(i) * 113u;
				v.mtime = 1699990000u + static_cast<unsigned>(i % 1000);
				break;
			case 3:
				snprintf(text, sizeof(text), "log[\"c:\\logs\\service.log\",\"fail|error\",,%d]", i % 5 + 1);
				v.key = text;
				snprintf(text, sizeof(text), "service failure code \x01%d\x10 in module \\\\server\\share\\mod%d", i,
						i % 7);
				v.value = text;
				v.log_item = true;
				v.lastlogsize = static_cast<uint64_t>(i) * 4096u + 17u;
				break;
			case 4:
				snprintf(text, sizeof(text), "vfs.fs.size[C:,pfree%d]", i % 3);
				v.key = text;
				snprintf(text, sizeof(text), "%d.%02d", 40 + i % 50, i % 100);
				v.value = text;
				break;
			default:
				snprintf(text, sizeof(text), "service.info[\"Svc %d\",state]", i % 40);
				v.key = text;
				if (0 == i % 30)
				{
					v.value = "Cannot find the specified service.";
					v.not_supported = true;
				}
				else
				{
					v.value = std::to_string(i % 2);
				}
		}
	}
	return values;
}

constexpr uint64_t request_clock = 1700002000u;
constexpr uint64_t request_ns = 123456789u;

// The agent's own sequence of calls for one upload.
void orv_write_agent_data(orv_json_writer& j, const std::vector<buffered_value>& values)
{
	orv_json_put_value(j, "request", "agent data", orv_json_kind::text);
	orv_json_put_array(j, "data");
	for (const buffered_value& v : values)
	{
		orv_json_put_object(j, nullptr);
		orv_json_put_value(j, "host", v.host.c_str(), orv_json_kind::text);
		orv_json_put_value(j, "key", v.key.c_str(), orv_json_kind::text);
		orv_json_put_value(j, "value", v.value.c_str(), orv_json_kind::text);
		if (v.not_supported)
			orv_json_put_uint64(j, "state", 1);
		if (v.log_item)
			orv_json_put_uint64(j, "lastlogsize", v.lastlogsize);
		if (v.logrt_item)
			orv_json_put_uint64(j, "mtime", v.mtime);
		orv_json_put_uint64(j, "clock", v.clock);
		orv_json_put_uint64(j, "ns", v.ns);
		orv_json_close_level(j);
	}
	orv_json_close_level(j);
	orv_json_put_uint64(j, "clock", request_clock);
	orv_json_put_uint64(j, "ns", request_ns);
}

void rj_write_agent_data(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::vector<buffered_value>& values)
{
	w.StartObject();
	w.Key("request");
	w.String("agent data");
	w.Key("data");
	w.StartArray();
	for (const buffered_value& v : values)
	{
		w.StartObject();
		w.Key("host");
		w.String(v.host.c_str(), static_cast<rapidjson::SizeType>(v.host.size()));
		w.Key("key");
		w.String(v.key.c_str(), static_cast<rapidjson::SizeType>(v.key.size()));
		w.Key("value");
		w.String(v.value.c_str(), static_cast<rapidjson::SizeType>(v.value.size()));
		if (v.not_supported)
		{
			w.Key("state");
			w.Uint64(1);
		}
		if (v.log_item)
		{
			w.Key("lastlogsize");
			w.Uint64(v.lastlogsize);
		}
		if (v.logrt_item)
		{
			w.Key("mtime");
			w.Uint64(v.mtime);
		}
		w.Key("clock");
		w.Uint64(v.clock);
		w.Key("ns");
		w.Uint64(v.ns);
		w.EndObject();
	}
	w.EndArray();
	w.Key("clock");
	w.Uint64(request_clock);
	w.Key("ns");
	w.Uint64(request_ns);
	w.EndObject();
}

const std::vector<buffered_value>& agent_values()
{
	static const std::vector<buffered_value> values = make_values();

	return values;
}

// A fresh writer per upload, as the agent makes one per send.
void BM_orvjson_write_agent_data(benchmark::State& state)
{
	const std::vector<buffered_value>& values = agent_values();
	size_t size = 0;

	for (auto _ : state)
	{
		orv_json_writer j;

		orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
		orv_write_agent_data(j, values);
		benchmark::DoNotOptimize(j.buffer);
		size = j.size;
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_orvjson_write_agent_data)->Unit(benchmark::kMillisecond);

void BM_rapidjson_write_agent_data(benchmark::State& state)
{
	const std::vector<buffered_value>& values = agent_values();
	size_t size = 0;

	for (auto _ : state)
	{
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> w(buffer);

		rj_write_agent_data(w, values);
		benchmark::DoNotOptimize(buffer.GetString());
		size = buffer.GetSize();
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_rapidjson_write_agent_data)->Unit(benchmark::kMillisecond);

bool same_agent_data()
{
	orv_json_writer j;
	rapidjson::StringBuffer buffer;
	rapidjson::Writer<rapidjson::StringBuffer> w(buffer);

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	orv_write_agent_data(j, agent_values());
	rj_write_agent_data(w, agent_values());

	const std::string ours(j.buffer, j.size);
	const std::string theirs(buffer.GetString(), buffer.GetSize());

	if (ours == theirs)
	{
		printf("agent data: %zu bytes, identical from both writers\n", ours.size());
		return true;
	}

	size_t at = 0;

	while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
		at++;
	fprintf(stderr, "agent data texts differ at byte %zu (%zu vs %zu bytes):\n  orvjson:   %.80s\n  rapidjson: %.80s\n",
			at, ours.size(), theirs.size(), ours.c_str() + at, theirs.c_str() + at);
	return false;
}

// ---- the list of active checks ----

const char* const check_fields[] = {"key", "key_orig", "delay", "lastlogsize", "mtime"};
const char* const regexp_fields[] = {"name", "expression", "expression_type", "exp_delimiter", "case_sensitive"};

// An answer of about 10 MB as a server sends it: compact, a mix of plain,
// log and event log items, half of them with the key as configured.
std::string make_check_list()
{
	std::string text = R"({"response":"success","data":[)";
	char element[512];

	for (int i = 0; text.size() < check_list_size - regexp_count * 120; i++)
	{
		const char* key_orig = 0 == i % 2 ? R"("key_orig":"logrt[\"c:\\logs\\{$APP}.log\",error]",)" : "";

		switch (i % 4)
		{
			case 0:
				snprintf(element, sizeof(element),
						R"({"key":"system.cpu.load[all,avg%d]",%s"delay":%d,"lastlogsize":0,"mtime":0})", i, key_orig,
						30 + i % 5);
				break;
			case 1:
				snprintf(element, sizeof(element),
						R"({"key":"logrt[\"c:\\logs\\app%d_.*\\.log\",\"ERROR|FAIL\",,100,skip]",%s"delay":60,)"
						R"("lastlogsize":%d,"mtime":%d})",
						i, key_orig, i * 1000, 1699990000 + i);
				break;
			case 2:
				snprintf(element, sizeof(element),
						R"({"key":"eventlog[Application,,\"Error|Warning\",,,,skip]#%d",%s"delay":"120",)"
						R"("lastlogsize":%d,"mtime":0})",
						i, key_orig, i * 3);
				break;
			default:
				snprintf(element, sizeof(element),
						R"({"key":"perf_counter[\"\\Processor(%d)\\\u0025 Processor Time\"]",%s"delay":10,)"
						R"("lastlogsize":0,"mtime":null})",
						i, key_orig);
		}
		text += (text.back() == '[' ? "" : ",");
		text += element;
	}
	text += R"(],"regexp":[)";
	for (int i = 0; i < regexp_count; i++)
	{
		snprintf(element, sizeof(element),
				R"(%s{"name":"errors %d","expression":"^ERR(OR)?\\s+\\d+\t\"%d\"","expression_type":%d,)"
				R"("exp_delimiter":",","case_sensitive":%d})",
				0 == i ? "" : ",", i / 3, i, i % 5, i % 2);
		text += element;
	}
	text += "]}";
	return text;
}

const std::string& check_list()
{
	static const std::string text = make_check_list();

	return text;
}

// What a walk hands on: each field of each element, or its absence.
// The timed sink only touches what it is given; the collecting one keeps
// every field as text for the comparison of both sides.
struct touch_sink
{
	size_t touched = 0;

	void field(const char* text)
	{
		benchmark::DoNotOptimize(text);
		touched += nullptr != text ? 1 : 0;
	}

	void field(const rapidjson::Value* value)
	{
		if (nullptr == value)
			return;
		if (value->IsString())
			benchmark::DoNotOptimize(value->GetString());
		else if (value->IsUint64())
			benchmark::DoNotOptimize(value->GetUint64());
		touched++;
	}
};

struct collect_sink
{
	std::vector<std::string> fields;

	void field(const char* text)
	{
		fields.emplace_back(nullptr == text ? "<missing>" : text);
	}

	void field(const rapidjson::Value* value)
	{
		if (nullptr == value)
			fields.emplace_back("<missing>");
		else if (value->IsString())
			fields.emplace_back(value->GetString(), value->GetStringLength());
		else if (value->IsUint64())
			fields.emplace_back(std::to_string(value->GetUint64()));
		else if (value->IsInt64())
			fields.emplace_back(std::to_string(value->GetInt64()));
		else
			fields.emplace_back("");  // null
	}
};

// The agent's walk: the response, then each element of "data" opened and
// read field by field, then each element of "regexp".
template <class sink>
bool orv_walk_elements(const orv_json_span& root, const char* name, const char* const (&fields)[5], sink& out)
{
	orv_json_span array, object;
	char buf[2048];

	if (SUCCEED != orv_json_span_by_name(root, name, array) || '[' != *array.start)
		return false;
	for (const char* p = orv_json_next_element(array, nullptr); nullptr != p; p = orv_json_next_element(array, p))
	{
		if ('{' != *p || SUCCEED != orv_json_open_span(array, p, object))
			return false;
		for (const char* field : fields)
			out.field(SUCCEED == orv_json_get_value(object, field, buf, sizeof(buf)) ? buf : nullptr);
	}
	return true;
}

template <class sink>
bool orv_walk(const char* text, sink& out)
{
	orv_json_span root;
	char response[2048];

	if (SUCCEED != orv_json_parse_text(text, root) ||
			SUCCEED != orv_json_get_value(root, "response", response, sizeof(response)) ||
			0 != strcmp(response, "success"))
	{
		return false;
	}
	return orv_walk_elements(root, "data", check_fields, out) && orv_walk_elements(root, "regexp", regexp_fields, out);
}

template <class sink>
bool rj_walk_elements(const rapidjson::Document& doc, const char* name, const char* const (&fields)[5], sink& out)
{
	const auto array = doc.FindMember(name);

	if (doc.MemberEnd() == array || !array->value.IsArray())
		return false;
	for (const rapidjson::Value& object : array->value.GetArray())
	{
		if (!object.IsObject())
			return false;
		for (const char* field : fields)
		{
			const auto member = object.FindMember(field);
			const bool scalar = object.MemberEnd() != member &&
					(member->value.IsString() || member->value.IsNumber() || member->value.IsNull());

			out.field(scalar ? &member->value : nullptr);
		}
	}
	return true;
}

template <class sink>
bool rj_walk(const char* text, sink& out)
{
	rapidjson::Document doc;

	if (doc.Parse(text).HasParseError() || !doc.IsObject())
		return false;

	const auto response = doc.FindMember("response");

	if (doc.MemberEnd() == response || !response->value.IsString() ||
			0 != strcmp(response->value.GetString(), "success"))
	{
		return false;
	}
	return rj_walk_elements(doc, "data", check_fields, out) && rj_walk_elements(doc, "regexp", regexp_fields, out);
}

void BM_orvjson_read_check_list(benchmark::State& state)
{
	const std::string& text = check_list();

	for (auto _ : state)
	{
		touch_sink out;

		if (!orv_walk(text.c_str(), out))
		{
			state.SkipWithError(orv_json_last_error());
			return;
		}
		benchmark::DoNotOptimize(out.touched);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_orvjson_read_check_list)->Unit(benchmark::kMillisecond);

void BM_rapidjson_read_check_list(benchmark::State& state)
{
	const std::string& text = check_list();

	for (auto _ : state)
	{
		touch_sink out;

		if (!rj_walk(text.c_str(), out))
		{
			state.SkipWithError("rapidjson could not read the list");
			return;
		}
		benchmark::DoNotOptimize(out.touched);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_rapidjson_read_check_list)->Unit(benchmark::kMillisecond);

bool same_check_values()
{
	collect_sink ours, theirs;

	if (!orv_walk(check_list().c_str(), ours))
	{
		fprintf(stderr, "orvjson could not read the list of checks: %s\n", orv_json_last_error());
		return false;
	}
	if (!rj_walk(check_list().c_str(), theirs))
	{
		fprintf(stderr, "rapidjson could not read the list of checks\n");
		return false;
	}
	if (ours.fields == theirs.fields)
	{
		printf("list of checks: %zu bytes, %zu identical fields from both walks\n", check_list().size(),
				ours.fields.size());
		return true;
	}

	size_t at = 0;

	while (at < ours.fields.size() && at < theirs.fields.size() && ours.fields[at] == theirs.fields[at])
		at++;
	fprintf(stderr, "the walks differ at field %zu of %zu/%zu: orvjson '%s', rapidjson '%s'\n", at, ours.fields.size(),
			theirs.fields.size(), at < ours.fields.size() ? ours.fields[at].c_str() : "(end)",
			at < theirs.fields.size() ? theirs.fields[at].c_str() : "(end)");
	return false;
}

// ---- report ----

// Prints the usual table, then for each pair the product's median CPU time as
// a multiple of the library's and whether it meets the goal. With a single
// repetition the one run stands in for the median.
class ratio_reporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
		{
			if (run.error_occurred)
				continue;
			if (benchmark::BenchmarkReporter::Run::RT_Aggregate == run.run_type)
			{
				if ("median" == run.aggregate_name)
					medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
			}
			else if (0 == run.repetition_index)
			{
				singles_[run.run_name.function_name] = run.GetAdjustedCPUTime();
			}
		}
	}

	void Finalize() override
	{
		ConsoleReporter::Finalize();
		for (const char* pair : {"write_agent_data", "read_check_list"})
		{
			const double ours = time_of(std::string("BM_orvjson_") + pair);
			const double theirs = time_of(std::string("BM_rapidjson_") + pair);

			if (0 >= ours || 0 >= theirs)
				continue;
			printf("%s: orvjson / rapidjson = %.2f (median CPU time %.3f ms / %.3f ms): %s the goal of %.1fx\n", pair,
					ours / theirs, ours, theirs, ours / theirs <= goal_ratio ? "within" : "OVER", goal_ratio);
		}
	}

private:
	double time_of(const std::string& name) const
	{
		if (const auto it = medians_.find(name); medians_.end() != it)
			return it->second;
		if (const auto it = singles_.find(name); singles_.end() != it)
			return it->second;
		return 0;
	}

	std::map<std::string, double> medians_;
	std::map<std::string, double> singles_;
};
}  // namespace

int main(int argc, char** argv)
{
	// Defaults first, so that the same flags given on the command line win.
	std::vector<char*> args{argv[0]};
	char repetitions[] = "--benchmark_repetitions=5";
	char aggregates[] = "--benchmark_report_aggregates_only=true";

	args.push_back(repetitions);
	args.push_back(aggregates);
	args.insert(args.end(), argv + 1, argv + argc);

	int count = static_cast<int>(args.size());

	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 1;

	if (!same_agent_data() || !same_check_values())
		return 1;

	ratio_reporter reporter;

	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
