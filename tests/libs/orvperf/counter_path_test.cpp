// Counter paths: splitting, building, and names given by index.
#include "perf_fixture.h"

namespace
{
// One row: a path, whether it parses, and the parts expected from it. The defaults let a refused
// row stop after the false.
struct path_case
{
	const char* path;
	bool valid;
	const char* machine = "";
	const char* object = "";
	const char* instance = nullptr;  // null: none
	const char* counter = "";
};

class counter_path : public testing::TestWithParam<path_case>
{
};

// Parsing and building must be inverses: the parts of an accepted path have to give back the same
// bytes.
TEST_P(counter_path, splits_and_rebuilds)
{
	const path_case& c = GetParam();
	orv_counter_path_elements elements;

	ASSERT_EQ(c.valid ? SUCCEED : FAIL, orv_parse_counter_path(c.path, elements)) << c.path;

	if (!c.valid)
		return;

	EXPECT_EQ(c.machine, elements.machine);
	EXPECT_EQ(c.object, elements.object);
	EXPECT_EQ(nullptr != c.instance, elements.has_instance);
	// The text must be empty when has_instance is false.
	EXPECT_EQ(nullptr != c.instance ? c.instance : "", elements.instance);
	EXPECT_EQ(c.counter, elements.counter);

	std::string rebuilt;
	ASSERT_EQ(SUCCEED, make_counter_path(elements, rebuilt));
	EXPECT_EQ(c.path, rebuilt);
}

// An instance may hold parentheses of its own: in the network row it ends at the last one before
// the backslash, giving Intel(R) PRO/1000. The refused rows lack a leading backslash, a counter, a
// machine name after two backslashes, an object name or a closing parenthesis, or have one
// backslash too many.
INSTANTIATE_TEST_SUITE_P(paths, counter_path,
		testing::Values(path_case{"\\System\\Processes", true, "", "System", nullptr, "Processes"},
				path_case{"\\Processor(_Total)\\% Processor Time", true, "", "Processor", "_Total", "% Processor Time"},
				path_case{"\\\\host\\Memory\\Available Bytes", true, "host", "Memory", nullptr, "Available Bytes"},
				path_case{"\\Network Interface(Intel(R) PRO/1000)\\Bytes Total/sec", true, "", "Network Interface",
						"Intel(R) PRO/1000", "Bytes Total/sec"},
				path_case{"\\Process(svchost#1)\\Handle Count", true, "", "Process", "svchost#1", "Handle Count"},
				path_case{"\\2\\44", true, "", "2", nullptr, "44"},
				path_case{"\\Процессор(_Total)\\% загруженности", true, "", "Процессор", "_Total", "% загруженности"},
				path_case{"System\\Processes", false}, path_case{"\\System", false}, path_case{"\\System\\", false},
				path_case{"\\\\\\System\\Processes", false}, path_case{"\\(x)\\y", false},
				path_case{"\\a(b\\c", false}, path_case{"\\a\\b\\c", false}, path_case{"", false}));

TEST(counter_path_build, a_path_of_2048_bytes_or_more_is_refused)
{
	orv_counter_path_elements elements;
	std::string out = "unchanged";

	// 1 + 2040 + 1 + 6 = 2048 bytes, one more than is accepted; the output must keep its old text
	// on failure.
	elements.object = std::string(2040, 'o');
	elements.counter = "abcdef";
	EXPECT_EQ(FAIL, make_counter_path(elements, out));
	EXPECT_EQ("unchanged", out);

	elements.counter = "abcde";  // 1 + 2040 + 1 + 5 = 2047 bytes
	EXPECT_EQ(SUCCEED, make_counter_path(elements, out));
	EXPECT_EQ(2047u, out.size());
}

using counter_names = perf_fixture;

TEST_F(counter_names, numeric_names_become_localised_ones)
{
	pdh.set_name(2, "System");
	pdh.set_name(44, "Processor Queue Length");
	pdh.set_name(238, "Processor");
	pdh.set_name(6, "% Processor Time");

	std::string path = "\\2\\44";
	ASSERT_EQ(SUCCEED, check_counter_path(path));
	EXPECT_EQ("\\System\\Processor Queue Length", path);

	// The instance stays as it is between the two translated names.
	path = "\\238(_Total)\\6";
	ASSERT_EQ(SUCCEED, check_counter_path(path));
	EXPECT_EQ("\\Processor(_Total)\\% Processor Time", path);

	// Names are left alone, and nothing is looked up for them.
	const int lookups = pdh.lookup_calls();
	path = "\\System\\Processes";
	ASSERT_EQ(SUCCEED, check_counter_path(path));
	EXPECT_EQ("\\System\\Processes", path);
	EXPECT_EQ(lookups, pdh.lookup_calls());

	path = "System";
	EXPECT_EQ(FAIL, check_counter_path(path));
}

TEST_F(counter_names, each_thread_looks_a_name_up_once_and_never_keeps_a_failure)
{
	pdh.set_name(2, "System");

	EXPECT_EQ("System", get_counter_name(2));
	EXPECT_EQ("System", get_counter_name(2));
	EXPECT_EQ(1, pdh.lookup_calls());

	// A failed lookup yields a fallback text that must not be cached, or the name set next would
	// stay hidden. The count goes from 1 to 3: one failed and one successful call for index 9.
	EXPECT_EQ("UnknownPerformanceCounter", get_counter_name(9));
	pdh.set_name(9, "Late");
	EXPECT_EQ("Late", get_counter_name(9));
	EXPECT_EQ(3, pdh.lookup_calls());

	// Another thread has a cache of its own.
	std::string other;
	// The join comes before the comparison, so the thread has finished writing the string.
	std::thread([&] { other = get_counter_name(2); }).join();
	EXPECT_EQ("System", other);
	EXPECT_EQ(4, pdh.lookup_calls());
}
}  // namespace
