// The service's command line: the ".exe" completion and paths of any length.
#include <gtest/gtest.h>

#include <string>

#include "service_command_line.h"

namespace
{
TEST(ServiceCommandLine, ExecutableCompletion)
{
	const struct
	{
		const char* path;
		const char* expected;
	} cases[] = {
		{"C:\\a\\orvane_duvure.exe", "C:\\a\\orvane_duvure.exe"},
		{"C:\\a\\orvane_duvure.EXE", "C:\\a\\orvane_duvure.EXE"},
		{"C:\\a\\orvane_duvure.Exe", "C:\\a\\orvane_duvure.Exe"},
		{"C:\\a\\orvane_duvure", "C:\\a\\orvane_duvure.exe"},
		// ".exe" elsewhere in the path does not make the file name complete.
		{"C:\\tools.exe\\orvane_duvure", "C:\\tools.exe\\orvane_duvure.exe"},
		{"C:\\a\\orvane.exe.bak", "C:\\a\\orvane.exe.bak.exe"},
		{"exe", "exe.exe"},
		{"", ".exe"},
	};

	for (const auto& c : cases)
		EXPECT_EQ(c.expected, service_executable_path(c.path)) << c.path;
}

TEST(ServiceCommandLine, Forms)
{
	EXPECT_EQ("\"C:\\a b\\orvane_duvure.exe\" --config \"C:\\c d\\agent.conf\"",
			service_command_line("C:\\a b\\orvane_duvure.exe", false, "C:\\c d\\agent.conf"));
	EXPECT_EQ("\"C:\\a\\orvane_duvure.exe\" --multiple-agents --config \"C:\\h1.conf\"",
			service_command_line("C:\\a\\orvane_duvure.exe", true, "C:\\h1.conf"));
	EXPECT_EQ("\"C:\\a\\orvane_duvure.exe\"", service_command_line("C:\\a\\orvane_duvure.exe", true, ""));
}

// Two long paths together exceed any fixed line buffer; both arrive whole.
TEST(ServiceCommandLine, LongPathsStayWhole)
{
	const std::string folder = "C:\\" + std::string(200, 'p') + "\\";
	const std::string exe = folder + "orvane_duvure.exe";
	const std::string conf = folder + std::string(150, 'c') + ".conf";
	const std::string line = service_command_line(exe, true, conf);

	EXPECT_EQ("\"" + exe + "\" --multiple-agents --config \"" + conf + "\"", line);
	EXPECT_LT(520u, line.size());
}
}  // namespace
