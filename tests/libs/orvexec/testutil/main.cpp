// The test program's entry: either the helper child of the command tests or
// the tests themselves.
#include "exec_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
	if (2 <= argc && 0 == std::strcmp(argv[1], exec_test::helper_flag))
		return exec_test::run_helper(argc, argv);

	// A copy of this program planted as the command interpreter says so and
	// fails, instead of running the tests again.
	const std::string self = exec_test::own_path();

	if (8 <= self.size() && 0 == self.compare(self.size() - 8, 8, "\\cmd.exe"))
	{
		std::fputs("planted interpreter\n", stdout);
		return 7;
	}

	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
