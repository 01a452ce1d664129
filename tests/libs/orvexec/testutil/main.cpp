// The test program's entry: either the helper child of the command tests or
// the tests themselves.
#include "exec_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
	if (2 <= argc && 0 == std::strcmp(argv[1], exec_test::helper_flag))
		return exec_test::run_helper(argc, argv);

	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
