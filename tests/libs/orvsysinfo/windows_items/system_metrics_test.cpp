/*
 * Checks the local time and processor architecture items against a fake system whose clock and
 * architecture code are set by hand. The local form is built from two broken-down times, and its
 * UTC offset is expected to follow from their difference, while the other forms return the seconds
 * as an integer.
 */
#include "../testutil/run_item.h"
#include "windows_items/windows_items.h"
#include "../testutil/windows_items_fakes.h"

namespace
{

// The day of the year counts from 0: June 9, 2026 is 159, and December 31 is 364, or 365 in a leap
// year.
orv_broken_time at(int year, int month, int day, int hour, int minute, int second, int year_day)
{
	return {year, month, day, hour, minute, second, year_day};
}

TEST(system_items, localtime_utc_and_local_with_offsets)
{
	winsys_fakes fakes;
	fakes.system.time.seconds = 1781000000;
	// A single digit shows that milliseconds are padded to three places, as in ".007".
	fakes.system.time.milliseconds = 7;

	// The offset is local minus UTC. In the fourth case the day numbers 365 and 0 are one day
	// apart across the year's end, so the offset is 22:00 - 01:00 - 24:00 = -03:00. In the fifth
	// it is 08:45 - 19:00 + 24:00 = +13:45.
	struct
	{
		orv_broken_time local, utc;
		const char* expected;
	} const cases[] = {
		{at(2026, 6, 9, 18, 13, 20, 159), at(2026, 6, 9, 9, 13, 20, 159), "2026-06-09,18:13:20.007,+09:00"},
		{at(2026, 6, 9, 5, 43, 20, 159), at(2026, 6, 9, 9, 13, 20, 159), "2026-06-09,05:43:20.007,-03:30"},
		{at(2026, 6, 9, 9, 13, 20, 159), at(2026, 6, 9, 9, 13, 20, 159), "2026-06-09,09:13:20.007,+00:00"},
		// across the new year both ways, with a leap year before it
		{at(2024, 12, 31, 22, 0, 0, 365), at(2025, 1, 1, 1, 0, 0, 0), "2024-12-31,22:00:00.007,-03:00"},
		{at(2026, 1, 1, 8, 45, 0, 0), at(2025, 12, 31, 19, 0, 0, 364), "2026-01-01,08:45:00.007,+13:45"},
	};

	for (const auto& c : cases)
	{
		fakes.system.time.local = c.local;
		fakes.system.time.utc = c.utc;
		item_outcome out = run_item(orv_system_localtime, "system.localtime[local]");
		ASSERT_TRUE(out.ok()) << out.message();
		EXPECT_EQ(c.expected, out.result.str_value);
	}

	// UTC is the default mode. In the last check the comma alone already makes a second, empty
	// parameter, which is one too many.
	EXPECT_EQ(1781000000U, run_item(orv_system_localtime, "system.localtime").result.uint_value);
	EXPECT_EQ(1781000000U, run_item(orv_system_localtime, "system.localtime[utc]").result.uint_value);
	EXPECT_EQ("Invalid first parameter.", run_item(orv_system_localtime, "system.localtime[gmt]").message());
	EXPECT_EQ("Too many parameters.", run_item(orv_system_localtime, "system.localtime[utc,]").message());
}

TEST(system_items, architecture)
{
	winsys_fakes fakes;
	const std::pair<unsigned, const char*> codes[] = {{0, "x86"}, {6, "Intel Itanium-based"}, {9, "x64"}};

	for (const auto& [code, name] : codes)
	{
		fakes.system.architecture = code;
		EXPECT_EQ(name, run_item(orv_system_sw_arch, "system.sw.arch").result.str_value);
	}

	// A code without a name is an error, not an empty string.
	fakes.system.architecture = 12;
	EXPECT_EQ("Unknown processor architecture.", run_item(orv_system_sw_arch, "system.sw.arch").message());
}

}  // namespace
