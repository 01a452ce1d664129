// system.hostname natively: both kinds are the kernel's host name.
#include "../sysinfo_fixture.h"

#include <unistd.h>

namespace
{

TEST_F(builtin_table, hostname_is_the_kernel_host_name)
{
	char expected[256] = {};
	ASSERT_EQ(0, gethostname(expected, sizeof(expected) - 1));

	for (const char* key : {"system.hostname", "system.hostname[netbios]", "system.hostname[host]"})
	{
		orv_metric_result result;
		ASSERT_EQ(SUCCEED, orv_dispatch_item(key, 0, result)) << key << ": " << result.message;
		EXPECT_EQ(expected, result.str_value) << key;
	}
}

}  // namespace
