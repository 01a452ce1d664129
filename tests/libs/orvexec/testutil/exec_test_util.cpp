// Portable parts of the command-execution test support.
#include "exec_test_util.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

namespace exec_test
{
namespace
{
// Leaves a file holding the process id and group, which read_pid_file parses, and returns 2 if
// that file cannot be put in place.
int helper_sleep_mode(const char* seconds, const char* pid_file)
{
	// Written under a temporary name first, so that a reader never sees half.
	const std::string tmp = std::string(pid_file) + ".tmp";
	{
		// The inner scope closes the stream, and so flushes it, before the rename gives the file
		// its final name.
		std::ofstream out(tmp, std::ios::binary);
		out << own_pid() << ' ' << own_group();
	}
	std::error_code ec;
	std::filesystem::rename(tmp, pid_file, ec);
	if (ec)
		return 2;

	helper_sleep(static_cast<unsigned>(std::strtoul(seconds, nullptr, 10)));
	return 0;
}

int helper_wait_file_mode(const char* path, const char* seconds)
{
	const auto limit = std::chrono::seconds(std::strtoul(seconds, nullptr, 10));
	return wait_for_file(path, limit) ? 0 : 1;
}

int helper_print_mode(const char* bytes)
{
	binary_stdout();
	const std::string block(4096, 'x');
	size_t left = std::strtoul(bytes, nullptr, 10);

	// Writes whole blocks and then the remainder: 10000 bytes go out as 4096, 4096 and 1808.
	while (0 < left)
	{
		size_t n = left < block.size() ? left : block.size();
		if (n != std::fwrite(block.data(), 1, n, stdout))
			return 1;
		left -= n;
	}

	// Output may still sit in the stdio buffer, so a failed write can show up only at this flush.
	return 0 == std::fflush(stdout) ? 0 : 1;
}
}  // namespace

// argv[1] is the helper flag and argv[2] the mode, so a mode with two arguments needs argc to be
// 5. An unknown mode or a wrong argument count returns 2.
int run_helper(int argc, char** argv)
{
	const std::string mode = 3 <= argc ? argv[2] : "";

	if ("sleep" == mode && 5 == argc)
		return helper_sleep_mode(argv[3], argv[4]);
	if ("wait-file" == mode && 5 == argc)
		return helper_wait_file_mode(argv[3], argv[4]);
	if ("print" == mode && 4 == argc)
		return helper_print_mode(argv[3]);

	std::fprintf(stderr, "unknown helper mode\n");
	return 2;
}

std::string helper_command(const std::string& args)
{
	return quote(own_path()) + " " + helper_flag + " " + args;
}

scratch_dir::scratch_dir()
{
	static std::atomic<unsigned> counter{0};
	const auto base = std::filesystem::temp_directory_path();

	// create_directory returns false when the directory already exists, for instance one left by
	// an earlier process with the same id, and the next number is tried. Other errors throw and so
	// end the loop.
	for (;;)
	{
		path_ = base / ("orvexec_" + std::to_string(own_pid()) + "_" + std::to_string(counter++));
		if (std::filesystem::create_directory(path_))
			break;
	}
}

scratch_dir::~scratch_dir()
{
	// The error_code overload keeps a failed removal from throwing out of the destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

std::string scratch_dir::file(const char* name) const
{
	return (path_ / name).string();
}

bool wait_for_file(const std::string& path, std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;

	for (;;)
	{
		std::error_code ec;
		// Looked at before the deadline, so even a zero limit checks once.
		if (std::filesystem::exists(path, ec))
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

bool read_pid_file(const std::string& path, unsigned long& pid, unsigned long& group)
{
	std::ifstream in(path, std::ios::binary);
	return static_cast<bool>(in >> pid >> group) && 0 != pid;
}

std::string without_cr(std::string text)
{
	std::erase(text, '\r');
	return text;
}
}  // namespace exec_test
