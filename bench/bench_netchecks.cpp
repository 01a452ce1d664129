// Load driver of the connect-only network checks: N concurrent loopback
// connections ask the running agent for net.tcp.port[127.0.0.1,P] and
// net.tcp.service[http,127.0.0.1,P] M times each, P being a minimal loopback
// server that accepts and closes. In the same run, N threads connect to that
// server and close at once, M times: the limit, since every check makes one
// such connection. Three rounds each in turns; prints checks per second of
// every round, the best of each and its ratio to the limit, with PASS when it
// is at least 70% and MISS otherwise.
//
//   bench_netchecks [path of orvane_duvure] [checks M, default 20000]
//                   [connections N, default 16] [StartAgents, default 16]
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_frame.h"
#include "bench_passive_agent.h"
#include "bench_passive_os.h"

namespace
{
using clock_type = std::chrono::steady_clock;

using bench::frame;

constexpr int rounds = 3;
constexpr double goal = 0.70;

struct result
{
	double seconds = 0;
	long checks = 0;
	long failures = 0;

	// Only the checks that were answered count: a failed connection is a
	// failure, not a fast check.
	double rate() const { return static_cast<double>(checks - failures) / seconds; }
};

// connections threads share the checks; each runs one at a time.
result run_load(long checks, int connections, const std::function<bool()>& one)
{
	std::atomic<long> next{0};
	std::atomic<long> failures{0};
	std::vector<std::thread> threads;
	const auto start = clock_type::now();

	for (int t = 0; t < connections; t++)
	{
		threads.emplace_back([&]() {
			while (next.fetch_add(1) < checks)
			{
				if (!one())
					failures++;
			}
		});
	}

	for (std::thread& t : threads)
		t.join();

	result r;

	r.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
	r.checks = checks;
	r.failures = failures.load();

	return r;
}

void print(const char* name, const result& r)
{
	std::printf("%-40s %10.0f checks/s   failures %ld\n", name, r.rate(), r.failures);
}
}  // namespace

int main(int argc, char** argv)
{
	const std::string agent_path = std::filesystem::absolute(1 < argc ? argv[1] : ORV_BENCH_AGENT).string();
	const long checks = 2 < argc ? std::atol(argv[2]) : 20000;
	const int connections = 3 < argc ? std::atoi(argv[3]) : 16;
	const int start_agents = 4 < argc ? std::atoi(argv[4]) : 16;

	const bench_passive_os::agent_folder folder = bench_passive_os::make_agent_folder("bench_netchecks", start_agents);
	const unsigned short port = folder.port;

	std::printf("network checks: %ld checks per item over %d concurrent loopback connections, StartAgents=%d\n",
			checks, connections, start_agents);
	std::fflush(stdout);

	bench_passive_os::child agent({agent_path, "-c", folder.conf(), "-f"}, folder.dir.string());

	if (!bench_passive_os::wait_until_answering(port, agent, 30))
	{
		std::fprintf(stderr, "the agent at %s does not answer on port %u (see %s)\n", agent_path.c_str(), port,
				folder.log().c_str());
		return 1;
	}

	// The server the checks connect to: it accepts, sees the end of data and
	// closes.
	bench_passive_os::minimal_server target(4, "");
	const std::string target_port = std::to_string(target.port());
	const std::string items[] = {"net.tcp.port[127.0.0.1," + target_port + "]",
			"net.tcp.service[http,127.0.0.1," + target_port + "]"};
	const std::string one = frame("1");
	result best_limit;
	result best_item[2];
	long failures = 0, limit_failures = 0, item_failures[2] = {0, 0};

	for (int round = 0; round < rounds; round++)
	{
		const result limit = run_load(checks, connections, [&] { return bench_passive_os::connect_close(target.port()); });

		print("connect and close (limit)", limit);
		failures += limit.failures;
		limit_failures += limit.failures;
		if (0 == round || limit.rate() > best_limit.rate())
			best_limit = limit;

		for (int i = 0; i < 2; i++)
		{
			const std::string request = frame(items[i]);
			const result r = run_load(checks, connections, [&] {
				std::string answer;
				return bench_passive_os::exchange(port, request, answer) && one == answer;
			});

			print(items[i].c_str(), r);
			failures += r.failures;
			item_failures[i] += r.failures;
			if (0 == round || r.rate() > best_item[i].rate())
				best_item[i] = r;
		}
	}

	const int agent_status = agent.stop(30);

	std::printf("best of %d rounds:\n", rounds);
	print("connect and close (limit)", best_limit);
	for (int i = 0; i < 2; i++)
	{
		const double ratio = best_item[i].rate() / best_limit.rate();
		// A round with failures on either side measured something else.
		const bool clean = 0 == item_failures[i] && 0 == limit_failures;

		std::printf("%-40s %10.0f checks/s   %.1f%% of the limit (goal >= %.0f%%) %s, failures: item %ld, limit %ld\n",
				items[i].c_str(), best_item[i].rate(), 100.0 * ratio, 100.0 * goal,
				clean && ratio >= goal ? "PASS" : "MISS", item_failures[i], limit_failures);
	}
	std::printf("agent exit status after SIGINT: %d\n", agent_status);

	std::filesystem::remove_all(folder.dir);

	return 0 == failures && 0 == agent_status ? 0 : 1;
}
