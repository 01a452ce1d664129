// vfs.file.md5sum against md5sum, in the same run on the same file. A file of
// log lines (100 MB by default) is written to a scratch directory and read
// once to have it in the page cache; then, five rounds in turns:
//
//  - product: orv_dispatch_item("vfs.file.md5sum[<file>]") as a passive or
//    active check runs it (key parsing, metric lookup, the handler that reads
//    the file in blocks and digests it), the processor time of this process
//    from the call to its return;
//  - md5sum FILE, spawned, the processor time it used.
//
// Processor time, not the wall clock: on a shared machine the wall clock
// also counts the time either waited for a core. The best round of each
// counts (the wall clock is printed too). Both digests must agree. Goal:
// the product's throughput at least 80% of md5sum's.
//
//   bench_md5 [size in MB, default 100]   (or BENCH_MD5_MB)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_grep_common.h"
#include "bench_grep_os.h"
#include "orvsysinfo.h"

namespace
{
using namespace bench_grep;

constexpr int rounds = 5;
constexpr double goal_percent = 80;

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
	metric_table(const metric_table&) = delete;
	metric_table& operator=(const metric_table&) = delete;
};

void warm_page_cache(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<char> buffer(1 << 20);

	while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || 0 < in.gcount())
		;
}
}  // namespace

int main(int argc, char** argv)
{
	const uint64_t mb = size_mb(argc, argv, "BENCH_MD5_MB", 100);

	temp_dir dir("bench_md5");
	const std::string path = dir.file("app.log");
	const log_stats stats = write_log_file(path, mb * 1000 * 1000, 7);
	const double size_mb = static_cast<double>(stats.bytes) / 1e6;
	const std::string key = "vfs.file.md5sum[\"" + path + "\"]";
	metric_table table;

	// the whole file must be digested well within Timeout
	orv_metric_settings().timeout = 30;

	std::printf("file: %.1f MB; item: %s\n", size_mb, key.c_str());
	warm_page_cache(path);

	double best_product = 1e30, best_reference = 1e30;

	for (int round = 0; round < rounds; round++)
	{
		const bench_grep_os::run_result reference = bench_grep_os::run({"md5sum", path});

		if (0 != reference.exit_code || 32 > reference.out.size())
		{
			std::fprintf(stderr, "ERROR: md5sum failed with exit code %d\n", reference.exit_code);
			return 1;
		}

		orv_metric_result result;
		const auto start = clock_type::now();
		const double cpu_start = bench_grep_os::process_cpu_seconds();
		const int rc = orv_dispatch_item(key.c_str(), 0, result);
		const double cpu = bench_grep_os::process_cpu_seconds() - cpu_start;
		const double seconds = seconds_since(start);
		const std::string* digest = orv_result_get(result, RESULT_STR);

		if (SUCCEED != rc || nullptr == digest)
		{
			std::fprintf(stderr, "ERROR: %s failed: %s\n", key.c_str(), result.message.c_str());
			return 1;
		}

		std::printf("round %d: product %.3f s CPU, %.3f s wall (%s), md5sum %.3f s CPU, %.3f s wall (%.32s)\n",
				round + 1, cpu, seconds, digest->c_str(), reference.cpu_seconds, reference.seconds,
				reference.out.c_str());

		if (0 != reference.out.compare(0, 32, *digest))
		{
			std::fprintf(stderr, "ERROR: the digests differ\n");
			return 1;
		}

		best_product = std::min(best_product, cpu);
		best_reference = std::min(best_reference, reference.cpu_seconds);
	}

	print_comparison("product (vfs.file.md5sum):", size_mb / best_product, "md5sum", size_mb / best_reference,
			"MB/s of CPU", goal_percent);

	return 0;
}
