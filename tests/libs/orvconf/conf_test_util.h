// Helpers of the configuration parser tests: a private directory per test
// and paths with the platform's separator.
#ifndef ORVCONF_TEST_UTIL_H
#define ORVCONF_TEST_UTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace conf_test {

#ifdef _WIN32
constexpr char SEP = '\\';
#else
constexpr char SEP = '/';
#endif

inline std::string utf8_of(const std::filesystem::path& path)
{
	const std::u8string text = path.u8string();
	return std::string(text.begin(), text.end());
}

inline void replace_all(std::string& text, std::string_view from, std::string_view to)
{
	for (size_t pos = 0; std::string::npos != (pos = text.find(from, pos)); pos += to.size())
		text.replace(pos, from.size(), to);
}

// Each test gets a directory of its own, named after the test.
class conf_dir_test : public testing::Test
{
protected:
	void SetUp() override
	{
		const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
		std::string name = std::string("orvconf_") + info->test_suite_name() + "_" + info->name();

		replace_all(name, "/", "_");
		dir_ = std::filesystem::temp_directory_path() / name;
		std::filesystem::remove_all(dir_);
		std::filesystem::create_directories(dir_);
	}

	void TearDown() override
	{
		std::error_code ignored;
		std::filesystem::remove_all(dir_, ignored);
	}

	// The test directory ("{dir}") and the separator ("{/}") put into a text.
	std::string expand(std::string text) const
	{
		replace_all(text, "{dir}", dir());
		replace_all(text, "{/}", std::string(1, SEP));
		return text;
	}

	std::string dir() const { return utf8_of(dir_); }

	// Full path of a file named relative to the test directory with '/'.
	std::string path_of(std::string relative) const
	{
		replace_all(relative, "/", std::string(1, SEP));
		return dir() + SEP + relative;
	}

	// Writes content (after expand()) byte for byte; returns the full path.
	std::string write_file(const std::string& relative, const std::string& content) const
	{
		const std::string path = path_of(relative);
		const std::filesystem::path fs_path(std::u8string(path.begin(), path.end()));

		std::filesystem::create_directories(fs_path.parent_path());
		std::ofstream out(fs_path, std::ios::binary | std::ios::trunc);
		out << expand(content);
		out.close();
		EXPECT_TRUE(out) << path;
		return path;
	}

	void make_dir(const std::string& relative) const
	{
		const std::string path = path_of(relative);
		std::filesystem::create_directories(std::filesystem::path(std::u8string(path.begin(), path.end())));
	}

	std::filesystem::path dir_;
};

}  // namespace conf_test

#endif
