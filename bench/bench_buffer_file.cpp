// The cost of the buffer file, against the memory buffer in the same run, on
// a minimal loopback server that answers every upload at once:
//   - CPU at 1,000 values a second with the server up: the store's extra
//     share of one core (goal: at most 2%);
//   - resident memory while a backlog grows in the store to its size (goal:
//     flat, under 4 MB of growth from a tenth to the whole);
//   - the upload of that backlog once the server is back, against the upload
//     rate of the same values from memory (goal: at least 50%).
//
//   bench_buffer_file [values=1000000] [dir=/tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "active_checks_settings.h"
#include "bench_buffer_file_os.h"
#include "value_buffer.h"
#include "value_store.h"

namespace
{
bool server_up = true;
unsigned short server_port = 0;
int64_t fake_seconds = 1700000000;
int fake_ns = 0;

int64_t bench_now()
{
	return fake_seconds;
}

orv_timespec bench_clock()
{
	return {fake_seconds, fake_ns = (fake_ns + 1) % 1000000000};
}

// The server while it is down.
class no_server final : public active_channel
{
public:
	int connect(const char*, const char*, unsigned short, int, int, const char*, const char*) override
	{
		return FAIL;
	}
	int send(const char*, size_t) override { return FAIL; }
	int recv(int, const char*&) override { return FAIL; }
	void close() override {}
	std::string error_text() const override { return "connection refused"; }
};

std::unique_ptr<active_channel> open_server()
{
	if (server_up)
		return active_tcp_channel();

	return std::make_unique<no_server>();
}

double cpu_seconds()
{
	return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double wall_seconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident set in MB.
double rss_mb()
{
	std::ifstream statm("/proc/self/statm");
	long pages = 0, resident = 0;

	statm >> pages >> resident;

	return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

active_checks_settings bench_settings(value_store* store)
{
	active_checks_settings s;

	s.hostname = "bench";
	s.buffer_size = 100;
	s.buffer_send = 1;
	s.now = bench_now;
	s.clock = bench_clock;
	s.open_channel = open_server;
	s.store = store;

	return s;
}

void add(value_buffer& buffer, int i)
{
	const std::string value = std::to_string(i);

	buffer.process_value("127.0.0.1", server_port,
			{.host = "bench-host", .key = 0 == i % 2 ? "system.cpu.load" : "vfs.fs.size[C:,free]",
					.value = value.c_str()});
}

// CPU seconds for seconds of 1,000 values a second with the server up.
double steady_cpu(value_store* store, int seconds)
{
	const active_checks_settings settings = bench_settings(store);
	value_buffer buffer(settings);
	const double start = cpu_seconds();

	server_up = true;
	for (int s = 0; s < seconds; s++)
	{
		for (int i = 0; i < 1000; i++)
			add(buffer, i);
		fake_seconds++;
		buffer.send_buffer("127.0.0.1", server_port);
	}

	return cpu_seconds() - start;
}

const char* verdict(bool pass)
{
	return pass ? "PASS" : "MISS";
}
}  // namespace

int main(int argc, char** argv)
{
	const int values = 1 < argc ? std::atoi(argv[1]) : 1000000;
	const std::filesystem::path dir = std::filesystem::path(2 < argc ? argv[2] : "/tmp") / "orv_bench_buffer_file";

	std::filesystem::remove_all(dir);
	std::filesystem::create_directories(dir);

	server_port = bench::start_success_server();
	if (0 == server_port)
	{
		std::fprintf(stderr, "cannot start the loopback server\n");
		return 1;
	}

	value_store_options options;
	std::unique_ptr<value_store> store;
	std::string message;

	options.path = (dir / "buffer.db").string();
	options.max_bytes = 2000LL * 1024 * 1024;
	options.max_age = 2592000;
	options.now = bench_now;
	if (value_store_open::ready != value_store::open(options, store, message))
	{
		std::fprintf(stderr, "%s\n", message.c_str());
		return 1;
	}

	// 1. CPU at 1,000 values a second.
	const int seconds = 60;
	const double cpu_memory = steady_cpu(nullptr, seconds);
	const double cpu_store = steady_cpu(store.get(), seconds);
	const double share = 100.0 * (cpu_store - cpu_memory) / seconds;

	std::printf("1,000 values/s for %d s: memory %.3f s CPU, with the buffer file %.3f s CPU: %.2f%% of a core"
			" (goal <= 2%%) %s\n", seconds, cpu_memory, cpu_store, share, verdict(share <= 2.0));

	// 2. Upload from memory: the same values, the server up.
	double memory_rate;
	{
		const active_checks_settings settings = bench_settings(nullptr);
		value_buffer buffer(settings);
		const double start = wall_seconds();

		server_up = true;
		for (int i = 0; i < values; i++)
		{
			add(buffer, i);
			if (999 == i % 1000)
				fake_seconds++;
		}
		buffer.send_buffer("127.0.0.1", server_port);
		memory_rate = values / (wall_seconds() - start);
	}

	// 3. A backlog in the store while the server is down, and the memory
	// used from a tenth of it to the whole.
	const active_checks_settings settings = bench_settings(store.get());
	value_buffer buffer(settings);
	double rss_tenth = 0;

	server_up = false;
	for (int i = 0; i < values; i++)
	{
		add(buffer, i);
		if (999 == i % 1000)
		{
			fake_seconds++;
			buffer.send_buffer("127.0.0.1", server_port);
		}
		if (values / 10 == i)
			rss_tenth = rss_mb();
	}
	buffer.send_buffer("127.0.0.1", server_port);

	const double rss_whole = rss_mb();
	const int64_t backlog = buffer.total();

	std::printf("resident memory with %d values in the buffer file: %.1f MB, with all %lld: %.1f MB: +%.1f MB"
			" (goal < 4 MB) %s\n", values / 10, rss_tenth, static_cast<long long>(backlog), rss_whole,
			rss_whole - rss_tenth, verdict(rss_whole - rss_tenth < 4.0));

	// 4. The backlog's upload once the server is back.
	server_up = true;
	const double start = wall_seconds();

	while (0 != buffer.total())
	{
		fake_seconds += 2;
		if (SUCCEED != buffer.send_buffer("127.0.0.1", server_port))
			break;
	}

	const double store_rate = backlog / (wall_seconds() - start);
	const double ratio = store_rate / memory_rate;

	std::printf("upload of %lld values: from memory %.0f values/s, from the buffer file %.0f values/s: %.0f%%"
			" (goal >= 50%%) %s\n", static_cast<long long>(backlog), memory_rate, store_rate, 100.0 * ratio,
			verdict(ratio >= 0.5));

	store.reset();
	std::filesystem::remove_all(dir);

	return 0;
}
