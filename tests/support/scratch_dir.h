// A fresh directory under the system's temporary folder for one test's
// files, removed with everything in it when the test ends.
#ifndef TESTS_SUPPORT_SCRATCH_DIR_H
#define TESTS_SUPPORT_SCRATCH_DIR_H

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class scratch_dir
{
public:
	explicit scratch_dir(const char* prefix = "orvfile_")
	{
		static std::atomic<unsigned> counter{0};
		const auto base = std::filesystem::temp_directory_path();
		const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();

		do
			path_ = base / (std::string(prefix) + std::to_string(stamp) + "_" + std::to_string(counter++));
		while (!std::filesystem::create_directory(path_));
	}

	~scratch_dir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(path_, ignored);
	}

	scratch_dir(const scratch_dir&) = delete;
	scratch_dir& operator=(const scratch_dir&) = delete;

	// Writes bytes into the file name (binary) and returns its path.
	std::string write(const char* name, const std::string& bytes) const
	{
		const std::string path = file(name);

		std::ofstream(path, std::ios::binary) << bytes;
		return path;
	}

	std::string file(const char* name) const { return (path_ / name).string(); }
	std::string dir() const { return path_.string(); }

private:
	std::filesystem::path path_;
};

#endif
