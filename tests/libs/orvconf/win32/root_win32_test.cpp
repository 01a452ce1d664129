// Include patterns in a drive's root directory, which has no "." entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../conf_test_util.h"
#include "orvcommon.h"
#include "orvconf.h"

namespace {

// A drive that the test set-up (drive_root_fixture.cmake) makes with an empty
// root: the file the test writes there is its root's first and only entry, so
// a listing that passes over the first entry finds nothing.
constexpr const char* fixture_drive = "Q:";

class cfg_read_win32 : public conf_test::conf_dir_test
{
};

TEST_F(cfg_read_win32, pattern_in_a_drive_root)
{
	const std::filesystem::path root = std::string(fixture_drive) + "\\";
	const std::filesystem::path root_file = root / "orvconf_root_test.conf";

	{
		std::ofstream out(root_file, std::ios::binary | std::ios::trunc);

		ASSERT_TRUE(out << "Multi=root\n") << "cannot write into " << conf_test::utf8_of(root)
				<< ": the test set-up makes that drive";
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

	std::vector<std::string> entries;

	for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(root))
		entries.push_back(conf_test::utf8_of(entry.path().filename()));
	ASSERT_THAT(entries, testing::ElementsAre("orvconf_root_test.conf")) << "the drive is not the test's own";

	// "Q:\orvconf_root_*.conf": the base "Q:" stands for the root "Q:\".
	const std::string include = std::string(fixture_drive) + "\\orvconf_root_*.conf";
	const std::string path = write_file("main.conf", "Multi=first\nInclude=" + include + "\n");
	std::vector<std::string> multi;
	const cfg_parameter table[] = {{"Multi", &multi, TYPE_MULTISTRING, PARM_OPT, 0, 0}};

	std::string error;

	EXPECT_EQ(SUCCEED, cfg_read_file(path.c_str(), table, ORV_CFG_FILE_REQUIRED, ORV_CFG_STRICT, error)) << error;
	EXPECT_THAT(multi, testing::ElementsAre("first", "root"));
}

}  // namespace
