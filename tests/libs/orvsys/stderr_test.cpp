/*
 * Checks how the program name is cut from a path and that each line on stderr starts with that
 * name and the number of the writing thread.
 */
#include "captured_stderr.h"

#include <thread>

TEST(Stderr, ProgramNameIsThePartAfterTheLastSeparator)
{
	struct row
	{
		const char* argv0;
		const char* name;
	};
	// Both separators count, even mixed in one path, and a path that ends in one gives an empty
	// name.
	const row rows[] = {
			{"/usr/sbin/orvane_duvure", "orvane_duvure"},
			{"C:\\orvane\\bin\\orvane_get.exe", "orvane_get.exe"},
			{"a\\b/c\\orvane_sender", "orvane_sender"},
			{"orvane_sender", "orvane_sender"},
			{"dir/", ""},
	};

	for (const row& r : rows)
	{
		orv_set_progname(r.argv0);
		EXPECT_STREQ(r.name, orv_progname()) << r.argv0;
	}
}

TEST(Stderr, LineCarriesProgramNameAndThreadNumber)
{
	std::string from_other;
	long other_number = 0;
	std::string captured = capture_stderr([&]() {
		orv_print_stderr("value %d of %s", 42, "x");
		std::thread other([&]() {
			other_number = orv_thread_number();
			orv_print_stderr("from another thread");
		});
		// Joining inside the captured function makes sure the second line is written before
		// capturing stops, and that other_number can be read.
		other.join();
	});

	EXPECT_NE(orv_thread_number(), other_number);
	EXPECT_EQ(stderr_line("value 42 of x") +
					orv_format("%s [%li]: from another thread\n", test_progname, other_number),
			captured);
}
