// A configuration file in a temporary folder for one test.
#ifndef AGENT_CONFIG_TEST_UTIL_H
#define AGENT_CONFIG_TEST_UTIL_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class temp_config_file
{
public:
	explicit temp_config_file(const std::string& text)
	{
		const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
		std::string name = std::string(info->test_suite_name()) + "_" + info->name();

		for (char& c : name)
		{
			if (!std::isalnum(static_cast<unsigned char>(c)))
				c = '_';
		}

		path_ = std::filesystem::temp_directory_path() / ("orv_agent_" + name + ".conf");
		std::ofstream(path_, std::ios::binary) << text;
	}

	~temp_config_file()
	{
		std::error_code ignored;
		std::filesystem::remove(path_, ignored);
	}

	temp_config_file(const temp_config_file&) = delete;
	temp_config_file& operator=(const temp_config_file&) = delete;

	std::string path() const { return path_.string(); }

private:
	std::filesystem::path path_;
};

#endif
