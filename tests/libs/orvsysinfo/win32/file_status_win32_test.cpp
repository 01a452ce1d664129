// The file items' status on Windows: times exactly as the file system holds
// them, directories named with a trailing backslash, and the size of a file
// that its writer still holds open.
#include "../sysinfo_fixture.h"

#include <windows.h>

#include <string>

#include "scratch_dir.h"

namespace
{
constexpr uint64_t epoch_ticks = 116444736000000000ULL;  // 1970 in 100 ns ticks since 1601
constexpr uint64_t ticks_per_second = 10000000;

HANDLE open_for_times(const std::string& path)
{
	return CreateFileW(orv_utf8_to_wide(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
			FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS,
			nullptr);
}

FILETIME filetime_of(int64_t seconds)
{
	const uint64_t ticks = epoch_ticks + static_cast<uint64_t>(seconds) * ticks_per_second;

	return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

uint64_t item_value(const std::string& key)
{
	orv_metric_result result;

	EXPECT_EQ(SUCCEED, orv_dispatch_item(key.c_str(), 0, result)) << key << ": " << result.message;
	EXPECT_EQ(RESULT_UINT64, result.present) << key;
	return result.uint_value;
}

TEST_F(builtin_table, file_times_are_answered_exactly)
{
	// Summer and winter of one year, where daylight saving time applies;
	// second counts past 32 bits.
	const int64_t rows[] = {
			1782907200,  // 2026-07-01 12:00:00 UTC
			1767268800,  // 2026-01-01 12:00:00 UTC
			4294967296,  // 2106-02-07 06:28:16 UTC
			7258118400,  // 2200-01-01 00:00:00 UTC
	};

	scratch_dir dir("orvstatus_win32_");
	const std::string file = dir.dir() + "\\dated.txt";

	for (const int64_t seconds : rows)
	{
		SCOPED_TRACE(seconds);
		HANDLE h = open_for_times(file);

		ASSERT_NE(INVALID_HANDLE_VALUE, h);

		DWORD written = 0;
		const FILETIME time = filetime_of(seconds);
		ASSERT_TRUE(WriteFile(h, "x", 1, &written, nullptr));
		ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &time));
		CloseHandle(h);

		// The default mode and "modify" both answer the modification time.
		EXPECT_EQ(static_cast<uint64_t>(seconds), item_value("vfs.file.time[\"" + file + "\"]"));
		EXPECT_EQ(static_cast<uint64_t>(seconds), item_value("vfs.file.time[\"" + file + "\",modify]"));
	}
}

TEST_F(builtin_table, file_status_of_a_directory_named_with_a_trailing_backslash)
{
	scratch_dir dir("orvstatus_win32_");
	HANDLE h = open_for_times(dir.dir());

	ASSERT_NE(INVALID_HANDLE_VALUE, h);

	const FILETIME time = filetime_of(1600000000);

	ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &time));
	CloseHandle(h);

	for (const std::string& path : {dir.dir(), dir.dir() + "\\"})
	{
		SCOPED_TRACE(path);
		// Unquoted: in a quoted parameter a final backslash would escape the
		// closing quote.
		EXPECT_EQ(1600000000u, item_value("vfs.file.time[" + path + "]"));
		EXPECT_EQ(0u, item_value("vfs.file.exists[" + path + "]"));
	}
}

TEST_F(builtin_table, file_size_while_the_writer_holds_the_file_open)
{
	scratch_dir dir("orvstatus_win32_");
	const std::string file = dir.dir() + "\\growing.log";
	HANDLE h = CreateFileW(orv_utf8_to_wide(file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
			nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

	ASSERT_NE(INVALID_HANDLE_VALUE, h);

	for (uint64_t size : {5u, 10u, 15u})
	{
		DWORD written = 0;

		ASSERT_TRUE(WriteFile(h, "line\n", 5, &written, nullptr));
		EXPECT_EQ(size, item_value("vfs.file.size[\"" + file + "\"]"));
		EXPECT_EQ(1u, item_value("vfs.file.exists[\"" + file + "\"]"));
	}

	CloseHandle(h);
}
}  // namespace
