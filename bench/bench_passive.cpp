// Load driver of the passive checks: N concurrent loopback connections ask
// agent.ping M times in total of the running agent (StartAgents=3), and in
// the same run of a minimal server that only accepts, reads once, writes the
// same answer and closes (the physical limit on this machine). Both run in
// turns, three rounds each. Prints checks per second and the 50th and 99th
// percentile latency of every round, the best round of each and their ratio,
// the processor time per check of each process (its user and system time
// over all rounds) and their ratio, and the agent's resident memory when idle
// and after every round. Each ratio is printed with its limit and PASS or
// MISS.
//
//   bench_passive [path of orvane_duvure] [checks M per round, default 100000]
//                 [connections N, default 16] [StartAgents, default 3]
//
// Memory flat after a million checks: run with M = 333334.
// BENCH_MIN_SERVER_CALLS=shutdown has the native minimal server shut each
// connection down in both directions before closing it, as the agent does.
//
// The Windows build: with BENCH_WINE_RUN naming the build's wine-run, the
// agent given (orvane_duvure.exe) runs under Wine, and the minimal server is
// the Windows one of the same toolchain (BENCH_WIN_MIN_SERVER, by default
// bench/bench_min_server_win32.exe beside wine-run, built with
// -DORV_BUILD_WIN_BENCH=ON) under the same Wine. The processor time of each
// is its own plus that of the prefix's wineserver over its rounds; the idle
// memory limit is on the agent's memory above the minimal server's.
// BENCH_WIN_MIN_SERVER_CALLS (e.g. "nonblocking,timeouts,shutdown") has the
// minimal server make the agent's extra socket calls too, to tell their cost
// under Wine from the rest. "peer,noinherit,shutdown" are the calls every
// passive check of the agent needs: the peer's address for the allowed-hosts
// check, a connection that commands cannot inherit, and the shutdown of both
// directions before the close.
//
//   cmake --preset windows -DORV_BUILD_WIN_BENCH=ON && cmake --build build/windows -j4
//   BENCH_WINE_RUN=build/windows/wine-run
//       build/linux/bench/bench_passive build/windows/bin/orvane_duvure.exe 20000
//   (one command line)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_frame.h"
#include "bench_passive_agent.h"
#include "bench_passive_os.h"

namespace
{
using clock_type = std::chrono::steady_clock;

constexpr int rounds = 3;
// Limits: the agent's checks per second against the minimal server's, its
// processor time per check against the minimal server's, its resident memory
// when idle, and how much that may grow over all the rounds' checks (the
// first connections fill buffers that then stay: flat, not zero).
constexpr double rate_limit = 0.90;
constexpr double cpu_limit = 1.05;
// Under Wine every socket call of either program is a round trip to the
// wineserver, whose time both figures include.
constexpr double cpu_limit_windows = 1.25;
constexpr long rss_idle_limit_kib = 4096;
constexpr long rss_growth_limit_kib = 256;

using bench::frame;

const std::string request = frame("agent.ping");
const std::string expected_answer = frame("1");

struct result
{
	double seconds = 0;
	long checks = 0;
	long failures = 0;
	std::vector<double> latencies_us;

	double rate() const { return static_cast<double>(checks) / seconds; }

	double percentile(double p) const
	{
		if (latencies_us.empty())
			return 0;

		size_t i = static_cast<size_t>(p * static_cast<double>(latencies_us.size() - 1));

		return latencies_us[i];
	}
};

// connections threads share the checks; each runs one check at a time.
result run_load(unsigned short port, long checks, int connections)
{
	std::atomic<long> next{0};
	std::atomic<long> failures{0};
	std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
	std::vector<std::thread> threads;
	const auto start = clock_type::now();

	for (int t = 0; t < connections; t++)
	{
		threads.emplace_back([&, t]() {
			std::vector<double>& mine = latencies[static_cast<size_t>(t)];
			std::string answer;

			mine.reserve(static_cast<size_t>(checks / connections + 1));
			while (next.fetch_add(1) < checks)
			{
				const auto t0 = clock_type::now();
				bool ok = bench_passive_os::exchange(port, request, answer) && expected_answer == answer;
				const auto t1 = clock_type::now();

				if (!ok)
					failures++;
				mine.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
			}
		});
	}

	for (std::thread& t : threads)
		t.join();

	result r;

	r.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
	r.checks = checks;
	r.failures = failures.load();
	for (const std::vector<double>& l : latencies)
		r.latencies_us.insert(r.latencies_us.end(), l.begin(), l.end());
	std::sort(r.latencies_us.begin(), r.latencies_us.end());

	return r;
}

void print(const char* name, const result& r)
{
	std::printf("%-16s %10.0f checks/s   p50 %8.1f us   p99 %8.1f us   failures %ld\n", name, r.rate(),
			r.percentile(0.50), r.percentile(0.99), r.failures);
}

}  // namespace

int main(int argc, char** argv)
{
	const std::string agent_path = std::filesystem::absolute(1 < argc ? argv[1] : ORV_BENCH_AGENT).string();
	const long checks = 2 < argc ? std::atol(argv[2]) : 100000;
	const int connections = 3 < argc ? std::atoi(argv[3]) : 16;
	const int start_agents = 4 < argc ? std::atoi(argv[4]) : 3;

	const char* wine_run_env = std::getenv("BENCH_WINE_RUN");
	const std::string wine_run = wine_run_env ? std::filesystem::absolute(wine_run_env).string() : "";
	const bool windows = !wine_run.empty();

	const bench_passive_os::agent_folder folder =
			bench_passive_os::make_agent_folder("bench_passive", start_agents, windows);
	const unsigned short port = folder.port;

	std::printf("passive checks: %ld checks over %d concurrent loopback connections, StartAgents=%d%s\n", checks,
			connections, start_agents, windows ? ", Windows programs under Wine" : "");
	std::fflush(stdout);

	std::vector<std::string> agent_argv{agent_path, "-c", folder.conf(), "-f"};

	if (windows)
		agent_argv = {wine_run, agent_path, "-c", bench_passive_os::wine_path(folder.conf()), "-f"};

	bench_passive_os::child agent(agent_argv, folder.dir.string());

	if (!bench_passive_os::wait_until_answering(port, agent, 30))
	{
		std::fprintf(stderr, "the agent at %s does not answer on port %u (see %s)\n", agent_path.c_str(), port,
				folder.log().c_str());
		return 1;
	}

	// The machine is shared: the agent and the minimal server take turns,
	// and the best round of each is compared.
	std::optional<bench_passive_os::minimal_server> minimal_native;
	std::optional<bench_passive_os::child> minimal_windows;
	unsigned short minimal_port = 0;
	int minimal_pid = -1, wineserver = -1;
	long rss_reference = 0;

	if (windows)
	{
		const char* server_env = std::getenv("BENCH_WIN_MIN_SERVER");
		const std::filesystem::path server = server_env ? std::filesystem::path(server_env)
				: std::filesystem::path(wine_run).parent_path() / "bench" / "bench_min_server_win32.exe";

		minimal_port = bench_passive_os::free_port(static_cast<unsigned short>(port + 1), 32767);
		std::vector<std::string> server_argv{wine_run, std::filesystem::absolute(server).string(),
				std::to_string(minimal_port), std::to_string(start_agents)};

		if (const char* calls = std::getenv("BENCH_WIN_MIN_SERVER_CALLS"))
		{
			server_argv.push_back(calls);
			std::printf("minimal Windows server with the extra calls %s\n", calls);
		}
		minimal_windows.emplace(server_argv, folder.dir.string());
		if (!bench_passive_os::wait_until_answering(minimal_port, *minimal_windows, 30))
		{
			std::fprintf(stderr, "the minimal Windows server %s does not answer on port %u\n", server.c_str(),
					minimal_port);
			return 1;
		}
		minimal_pid = minimal_windows->pid();
		rss_reference = minimal_windows->rss_kib();

		// wine-run keeps the prefix's server running; its prefix is its own
		// unless the caller gave one.
		const char* prefix_env = std::getenv("ORV_WINEPREFIX");
		const std::string prefix = prefix_env ? std::string(prefix_env)
				: (std::filesystem::path(wine_run).parent_path() / "wineprefix").string();

		wineserver = bench_passive_os::find_process("wineserver", "WINEPREFIX=" + prefix);
		std::printf("minimal Windows server RSS %ld KiB; wineserver %s\n", rss_reference,
				0 < wineserver ? "found (its time is counted)" : "not found (not counted)");
	}
	else
	{
		minimal_native.emplace(start_agents, expected_answer);
		minimal_port = minimal_native->port();
		minimal_pid = minimal_native->pid();
	}

	// A process's processor time, with the wineserver's under Wine.
	auto cpu = [wineserver](int pid) {
		return bench_passive_os::cpu_seconds(pid) + (0 < wineserver ? bench_passive_os::cpu_seconds(wineserver) : 0);
	};
	const long rss_idle = agent.rss_kib() - rss_reference;
	std::vector<long> rss_after;
	result best_agent, best_minimal;
	long failures = 0;
	double agent_cpu = 0, minimal_cpu = 0;

	for (int round = 0; round < rounds; round++)
	{
		double before = cpu(agent.pid());
		const result a = run_load(port, checks, connections);

		agent_cpu += cpu(agent.pid()) - before;
		rss_after.push_back(agent.rss_kib() - rss_reference);

		before = cpu(minimal_pid);
		const result m = run_load(minimal_port, checks, connections);

		minimal_cpu += cpu(minimal_pid) - before;

		failures += a.failures + m.failures;
		print("agent", a);
		print("minimal server", m);
		if (0 == round || a.rate() > best_agent.rate())
			best_agent = a;
		if (0 == round || m.rate() > best_minimal.rate())
			best_minimal = m;
	}

	const int agent_status = agent.stop(30);

	std::printf("best of %d rounds:\n", rounds);
	print("agent", best_agent);
	print("minimal server", best_minimal);
	const double rate_ratio = best_agent.rate() / best_minimal.rate();
	const double total_checks = static_cast<double>(rounds) * static_cast<double>(checks);
	const double cpu_ratio = agent_cpu / minimal_cpu;
	const double cpu_goal = windows ? cpu_limit_windows : cpu_limit;

	std::printf("ratio agent/minimal: %.1f%% (limit >= %.0f%%) %s\n", 100.0 * rate_ratio, 100.0 * rate_limit,
			rate_ratio >= rate_limit ? "PASS" : "MISS");
	std::printf("processor time per check: agent %.2f us, minimal server %.2f us, ratio %.2f (limit <= %.2f) %s\n",
			1e6 * agent_cpu / total_checks, 1e6 * minimal_cpu / total_checks, cpu_ratio, cpu_goal,
			cpu_ratio <= cpu_goal ? "PASS" : "MISS");

	const long rss_last = rss_after.empty() ? 0 : rss_after.back();

	std::printf("agent resident memory%s: idle %ld KiB", windows ? " above the minimal Windows server's" : "", rss_idle);
	for (size_t i = 0; i < rss_after.size(); i++)
		std::printf(", after %ld checks %ld KiB", static_cast<long>(i + 1) * checks, rss_after[i]);
	std::printf("\nagent idle resident memory %ld KiB (limit <= %ld KiB) %s; after %.0f checks %+ld KiB (limit <= %+ld"
			" KiB) %s\n", rss_idle, rss_idle_limit_kib, rss_idle <= rss_idle_limit_kib ? "PASS" : "MISS", total_checks,
			rss_last - rss_idle, rss_growth_limit_kib, rss_last - rss_idle <= rss_growth_limit_kib ? "PASS" : "MISS");
	std::printf("agent exit status after SIGINT: %d\n", agent_status);

	std::filesystem::remove_all(folder.dir);

	return 0 == failures && 0 == agent_status ? 0 : 1;
}
