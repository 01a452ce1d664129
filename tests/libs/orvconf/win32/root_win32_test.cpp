// Include patterns in a drive's root directory, which has no "." entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../conf_test_util.h"
#include "orvcommon.h"
#include "orvconf.h"

namespace {

class cfg_read_win32 : public conf_test::conf_dir_test
{
};

TEST_F(cfg_read_win32, pattern_in_a_drive_root)
{
	const std::filesystem::path root = dir_.root_path();  // "C:\" of the test directory's drive
	const std::filesystem::path root_file = root / "orvconf_root_test.conf";

	{
		std::ofstream out(root_file, std::ios::binary | std::ios::trunc);

		if (!(out << "Multi=root\n"))
			GTEST_SKIP() << "cannot write into " << conf_test::utf8_of(root);
	}

	struct remover
	{
		std::filesystem::path path;
		~remover()
		{
			std::error_code ignored;
			std::filesystem::remove(path, ignored);
		}
	} cleanup{root_file};

	// "C:\orvconf_root_*.conf": the base "C:" stands for the root "C:\".
	const std::string include = conf_test::utf8_of(dir_.root_name()) + "\\orvconf_root_*.conf";
	const std::string path = write_file("main.conf", "Multi=first\nInclude=" + include + "\n");
	std::vector<std::string> multi;
	const cfg_parameter table[] = {{"Multi", &multi, TYPE_MULTISTRING, PARM_OPT, 0, 0}};

	std::string error;

	EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), table, ORV_CFG_FILE_REQUIRED, ORV_CFG_STRICT, error)) << error;
	EXPECT_THAT(multi, testing::ElementsAre("first", "root"));
}

}  // namespace
