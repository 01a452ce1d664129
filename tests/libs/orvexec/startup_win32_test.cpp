// The start-up records of commands: only handles the child can inherit, and a
// clean record for a command created without inheritance.
#include "exec_startup_win32.h"

#include <gtest/gtest.h>

namespace
{
struct pipe_ends
{
	HANDLE read = nullptr;
	HANDLE write = nullptr;

	explicit pipe_ends(bool inheritable)
	{
		SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, inheritable ? TRUE : FALSE};

		CreatePipe(&read, &write, &sa, 0);
	}

	~pipe_ends()
	{
		CloseHandle(read);
		CloseHandle(write);
	}
};

TEST(command_std_input, is_passed_only_when_inheritable)
{
	pipe_ends inheritable(true);
	pipe_ends private_pipe(false);

	ASSERT_NE(nullptr, inheritable.read);
	ASSERT_NE(nullptr, private_pipe.read);
	EXPECT_EQ(inheritable.read, exec_child_std_input(inheritable.read));
	EXPECT_EQ(nullptr, exec_child_std_input(private_pipe.read));
	EXPECT_EQ(nullptr, exec_child_std_input(INVALID_HANDLE_VALUE));
	EXPECT_EQ(nullptr, exec_child_std_input(nullptr));
}

// Whatever start-up information this process got (a test runner usually
// hands it its standard handles), the detached command's record asks for
// nothing that needs inheritance.
TEST(detached_command, starts_from_a_clean_record)
{
	const STARTUPINFOW si = exec_detached_startup_info();

	EXPECT_EQ(sizeof(STARTUPINFOW), si.cb);
	EXPECT_EQ(0u, si.dwFlags);
	EXPECT_EQ(nullptr, si.hStdInput);
	EXPECT_EQ(nullptr, si.hStdOutput);
	EXPECT_EQ(nullptr, si.hStdError);
	EXPECT_EQ(nullptr, si.lpDesktop);
	EXPECT_EQ(nullptr, si.lpTitle);
}
}  // namespace
