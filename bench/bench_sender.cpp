// Load driver of the sender: sends input files of many lines to a loopback
// server that answers success at once, and compares the time with the
// protocol's floor measured in the same run: the same file sent in pieces,
// one connection and one framed answer per 250 lines, by a minimal client.
// Both run as child processes timed from start to exit, against the same
// server, alternately, on the same file already in the page cache. The
// physical limit (the file's bytes down one socket) is shown for scale. Peak
// memory is compared between a file and one ten times its size: it must not
// grow with the input. Processor times (user and system) are the least of the
// runs, and the sender's is compared with the floor client's.
//
//   bench_sender [path of orvane_sender] [lines, default 1000000]
//
// BENCH_SENDER_FLOOR_CALLS=json,timeouts,output has the floor do what the
// sender must and the default floor does not: send each batch of 250 lines
// as the sender's request (about 1.6 times the input's bytes), give each
// connection its receive and send time-outs, and write a line per answer to
// standard output at once. The ratio against it tells the sender's own cost
// from the protocol's.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_os.h"

namespace
{
constexpr int runs = 5;
// The most time the sender may take against the protocol's own floor, and the
// most its peak memory may grow for ten times the input.
constexpr double time_goal = 1.25;
// The most processor time (user and system) the sender may take against the
// floor's client for the same file.
constexpr double cpu_goal = 1.20;
constexpr double memory_goal = 1.10;

std::string make_input(const std::filesystem::path& dir, long lines)
{
	std::filesystem::path path = dir / ("input_" + std::to_string(lines) + ".txt");
	std::ofstream out(path, std::ios::binary);
	char line[128];

	for (long i = 0; i < lines; i++)
	{
		int len = snprintf(line, sizeof(line), "web-%03ld app.requests[frontend,%ld] %ld.%03ld\n", i % 500, i % 1000,
				i, i % 1000);
		out.write(line, len);
	}

	return path.string();
}

std::string last_line(const std::string& path)
{
	std::ifstream in(path);
	std::string line, last;

	while (std::getline(in, line))
		last = line;

	return last;
}

struct measured
{
	long lines;
	uint64_t file_bytes = 0;
	uint64_t wire_bytes = 0;
	double baseline = 1e9;
	double pieces_baseline = 1e9;
	double sender = 1e9;
	// The least processor time of the runs: the one least disturbed by the
	// rest of the machine.
	double sender_cpu = 1e9;
	double floor_cpu = 1e9;
	long peak_rss_kib = 0;
};

measured measure(const std::string& self, const std::string& sender, const std::string& input, long lines,
		bench_os::fake_server& server, const std::filesystem::path& dir)
{
	measured m;
	const std::string out = (dir / "sender_stdout.txt").string();
	const std::string expected = "sent: " + std::to_string(lines) + "; skipped: 0; total: " + std::to_string(lines);
	const uint64_t batches = static_cast<uint64_t>((lines + 249) / 250);

	m.lines = lines;

	for (int i = 0; i < runs; i++)
	{
		m.baseline = std::min(m.baseline, bench_os::read_and_write(input, m.file_bytes));
		bench_os::child_result floor = bench_os::run_child(
				{self, "--floor", input, std::to_string(server.port()), std::to_string(batches)}, out);
		bench_os::server_counts floor_counts = server.take_counts();

		if (0 != floor.exit_code || batches != floor_counts.requests)
		{
			fprintf(stderr, "floor run failed: exit %d, %" PRIu64 " requests\n", floor.exit_code,
					floor_counts.requests);
			exit(1);
		}

		m.pieces_baseline = std::min(m.pieces_baseline, floor.seconds);
		m.floor_cpu = std::min(m.floor_cpu, floor.cpu_seconds);

		bench_os::child_result r = bench_os::run_child(
				{sender, "-z", "127.0.0.1", "-p", std::to_string(server.port()), "-i", input}, out);
		bench_os::server_counts counts = server.take_counts();

		if (0 != r.exit_code || expected != last_line(out) || batches != counts.requests)
		{
			fprintf(stderr, "sender run failed: exit %d, last line \"%s\", %" PRIu64 " requests\n", r.exit_code,
					last_line(out).c_str(), counts.requests);
			exit(1);
		}

		m.sender = std::min(m.sender, r.seconds);
		m.sender_cpu = std::min(m.sender_cpu, r.cpu_seconds);

		m.peak_rss_kib = std::max(m.peak_rss_kib, r.peak_rss_kib);
		m.wire_bytes = counts.body_bytes + 13 * counts.requests;
	}

	return m;
}

void report(const measured& m)
{
	printf("%8ld lines  file %6.1f MB  on the wire %6.1f MB\n", m.lines, m.file_bytes / 1e6, m.wire_bytes / 1e6);
	printf("    physical limit (read file, write its bytes to a socket): %8.3f s\n", m.baseline);
	printf("    floor (the file in pieces, a connection per 250 lines):  %8.3f s\n", m.pieces_baseline);
	printf("    floor processor time (user and system):                  %8.3f s\n", m.floor_cpu);
	printf("    sender (one connection per 250 values):                  %8.3f s  %10.0f values/s\n", m.sender,
			m.lines / m.sender);
	printf("    sender processor time (user and system):                 %8.3f s\n", m.sender_cpu);
	printf("    sender speed / physical limit:                           %8.1f %%\n", 100 * m.baseline / m.sender);
	printf("    sender speed / floor speed:                              %8.1f %%\n",
			100 * m.pieces_baseline / m.sender);
	printf("    sender peak resident memory:                             %8ld KiB\n", m.peak_rss_kib);

	const double ratio = m.sender / m.pieces_baseline;

	printf("    sender time / floor time:                                %8.2f (goal <= %.2f) %s\n", ratio,
			time_goal, time_goal >= ratio ? "PASS" : "MISS");

	const double cpu_ratio = m.sender_cpu / m.floor_cpu;

	printf("    sender processor time / floor processor time:            %8.2f (goal <= %.2f) %s\n", cpu_ratio,
			cpu_goal, cpu_goal >= cpu_ratio ? "PASS" : "MISS");
}
}  // namespace

int main(int argc, char** argv)
{
	// The floor's client, run as a child of the benchmark: path port pieces.
	if (5 == argc && std::string("--floor") == argv[1])
		return bench_os::floor_client(argv[2], static_cast<unsigned short>(atoi(argv[3])), strtoull(argv[4], nullptr, 10));

	const std::filesystem::path self = std::filesystem::absolute(argv[0]);
	const std::string sender = 1 < argc ? argv[1] : (self.parent_path().parent_path() / "bin" / "orvane_sender").string();
	const long lines = 2 < argc ? atol(argv[2]) : 1000000;
	const std::filesystem::path dir = std::filesystem::temp_directory_path() /
			("bench_sender_" + std::to_string(std::random_device()()));

	std::filesystem::create_directories(dir);

	bench_os::fake_server server;
	std::vector<measured> results;

	for (long n : {lines / 10, lines})
	{
		const std::string input = make_input(dir, n);

		results.push_back(measure(self.string(), sender, input, n, server, dir));
		std::filesystem::remove(input);
	}

	std::filesystem::remove_all(dir);

	printf("orvane_sender against a loopback server answering at once (best of %d runs)\n", runs);
	for (const measured& m : results)
		report(m);
	const double memory = static_cast<double>(results[1].peak_rss_kib) / static_cast<double>(results[0].peak_rss_kib);

	printf("peak memory, %ld lines against %ld lines: %.2f times (goal <= %.2f) %s\n", results[1].lines,
			results[0].lines, memory, memory_goal, memory_goal >= memory ? "PASS" : "MISS");

	return 0;
}
