// Commands run through the system directory's cmd.exe, never through one that
// the working directory or the search path offers.
#include "orvexec.h"

#include "testutil/exec_test_util.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace
{
using exec_test::without_cr;

// Puts the process in dir, with dir first on the search path, for the scope.
class planted_scope
{
public:
	explicit planted_scope(const std::wstring& dir)
	{
		wchar_t cwd[MAX_PATH];
		DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);

		old_cwd_.assign(cwd, n);

		DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
		std::wstring path(size, L'\0');

		path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
		old_path_ = path;
		SetEnvironmentVariableW(L"PATH", (dir + L";" + path).c_str());
		SetCurrentDirectoryW(dir.c_str());
	}

	~planted_scope()
	{
		SetCurrentDirectoryW(old_cwd_.c_str());
		SetEnvironmentVariableW(L"PATH", old_path_.c_str());
	}

private:
	std::wstring old_cwd_;
	std::wstring old_path_;
};

TEST(interpreter, planted_cmd_exe_is_not_run)
{
	exec_test::scratch_dir dir;
	const std::filesystem::path planted = std::filesystem::u8path(dir.file("cmd.exe"));

	std::filesystem::copy_file(std::filesystem::u8path(exec_test::own_path()), planted);

	std::string output, error;
	{
		planted_scope scope(planted.parent_path().wstring());

		ASSERT_EQ(SUCCEED, orv_execute_capture("echo from the system interpreter", &output, error, 30)) << error;
	}

	EXPECT_EQ("from the system interpreter\n", without_cr(output));
}

}  // namespace
