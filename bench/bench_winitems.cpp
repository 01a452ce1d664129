// The process and service items against the fakes of their facilities, with
// 300 services and 300 processes, beside the fake's own enumeration in the
// same run. Each item pays one full enumeration per request; what it adds on
// top (filtering, folding, formatting, JSON) should cost no more than that
// enumeration: the goal is item time / enumeration time <= 2.
//
// The enumeration baseline makes exactly the calls of the fake that the item
// makes (open the manager or take the snapshot, open each candidate, read
// what the item reads) without the item's own work.
//
//   bench_winitems [rounds, default 2000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "windows_items/windows_items.h"
#include "windows_items_fakes.h"

namespace
{

constexpr int SERVICES = 300, PROCESSES = 300;
constexpr double goal_ratio = 2.0;

void fill(winsys_fakes& fakes)
{
	for (int i = 0; i < SERVICES; i++)
	{
		fake_service_data s;
		s.name = "Service" + std::to_string(i) + (i % 7 == 0 ? "\"q\"" : "") + (i % 11 == 0 ? "\xc3\xa9" : "");
		s.display_name = "Display name of service number " + std::to_string(i);
		s.description = "Provides the \\ functions of service " + std::to_string(i) +
				" for other parts of the system; when it stops, they stop too.";
		s.config.path = "C:\\Windows\\System32\\svchost.exe -k group" + std::to_string(i % 20);
		s.config.user = i % 3 == 0 ? "LocalSystem" : "NT AUTHORITY\\LocalService";
		s.config.start_type = ORV_SVC_AUTO_START + static_cast<uint32_t>(i % 3);
		s.state = i % 2 == 0 ? ORV_SVC_RUNNING : ORV_SVC_STOPPED;
		fakes.services.services.push_back(s);
	}

	for (int i = 0; i < PROCESSES; i++)
	{
		fake_process_data p;
		p.entry = {static_cast<uint32_t>(4 * i + 4), i % 3 == 0 ? "svchost.exe" : "process" + std::to_string(i) + ".exe"};
		p.memory = {static_cast<uint64_t>(i) * 4096, static_cast<uint64_t>(i) * 8192, static_cast<uint64_t>(i)};
		fakes.processes.processes.push_back(p);
	}
}

// The calls that service.discovery makes of the fake.
void enumerate_for_discovery(fake_services& fake)
{
	auto manager = fake.open_manager();
	std::vector<orv_service_entry> entries;
	std::string error, description;
	orv_service_config config;

	manager->enumerate(entries, error);
	for (const orv_service_entry& entry : entries)
	{
		auto service = manager->open(entry.name);
		service->config(config, error);
		service->description(description, error);
	}
}

// The calls that services[] (no type filter) makes of the fake.
void enumerate_for_services(fake_services& fake)
{
	auto manager = fake.open_manager();
	std::vector<orv_service_entry> entries;
	std::string error;
	uint32_t state = 0;

	manager->enumerate(entries, error);
	for (const orv_service_entry& entry : entries)
		manager->open(entry.name)->state(state);
}

// The calls that proc.num and proc_info make of the fake for one name.
void snapshot_for(fake_processes& fake, fake_system& system, const std::string& name, bool read_memory)
{
	std::vector<orv_process_entry> entries;
	orv_windows_version version;
	orv_process_memory memory;

	fake.snapshot(entries);
	system.windows_version(version);
	for (const orv_process_entry& entry : entries)
	{
		if (entry.name.size() != name.size() || 0 != orv_compare_nocase_n(entry.name, name, name.size()))
			continue;
		if (read_memory)
			fake.open(entry.pid)->memory(memory);
	}
}

double per_call_us(int rounds, const std::function<void()>& call)
{
	double best = 1e300;

	// The best of five batches counts: the machine is shared.
	for (int batch = 0; batch < 5; batch++)
	{
		const auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < rounds / 5; i++)
			call();
		const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
		best = std::min(best, took.count() / (rounds / 5));
	}

	return best;
}

bool report(const char* what, double item_us, double enumeration_us)
{
	const double ratio = item_us / enumeration_us;
	const bool pass = ratio <= goal_ratio;

	std::printf("%-34s item %9.2f us  enumeration %9.2f us  ratio %5.2f (limit %.1f)  %s\n", what, item_us,
			enumeration_us, ratio, goal_ratio, pass ? "PASS" : "MISS");
	return pass;
}

int run_key(orv_metric_handler handler, const char* key)
{
	orv_item_request request;
	orv_metric_result result;

	orv_parse_item_request(key, request);
	return handler(request, result);
}

}  // namespace

int main(int argc, char** argv)
{
	const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 2000;
	winsys_fakes fakes;
	bool all = true;

	fill(fakes);

	if (METRIC_OK != run_key(orv_service_discovery, "service.discovery") ||
			METRIC_OK != run_key(orv_proc_info, "proc_info[svchost.exe,wkset,sum]"))
	{
		std::printf("the items failed against the fakes\n");
		return 1;
	}

	all &= report("service.discovery (300 services)",
			per_call_us(rounds, [] { run_key(orv_service_discovery, "service.discovery"); }),
			per_call_us(rounds, [&fakes] { enumerate_for_discovery(fakes.services); }));
	all &= report("services[,running] (300 services)",
			per_call_us(rounds, [] { run_key(orv_services, "services[,running]"); }),
			per_call_us(rounds, [&fakes] { enumerate_for_services(fakes.services); }));
	all &= report("proc.num[svchost.exe] (300 procs)",
			per_call_us(rounds, [] { run_key(orv_proc_num, "proc.num[svchost.exe]"); }),
			per_call_us(rounds, [&fakes] { snapshot_for(fakes.processes, fakes.system, "svchost.exe", false); }));
	all &= report("proc_info[svchost.exe] (300 procs)",
			per_call_us(rounds, [] { run_key(orv_proc_info, "proc_info[svchost.exe]"); }),
			per_call_us(rounds, [&fakes] { snapshot_for(fakes.processes, fakes.system, "svchost.exe", true); }));

	std::printf("%s\n", all ? "PASS" : "MISS");
	return 0;
}
