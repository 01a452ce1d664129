// The Windows event log sources, as far as Wine can show them: wevtapi.dll
// comes from the system directory, the query interface is chosen on version
// 6 and later, and a log that cannot be read fails the check without moving
// its position. Nothing here reaches the event query functions that Wine
// leaves unimplemented (rendering, publisher metadata, formatting).
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>

#include "eventlog.h"
#include "win32/eventlog_sources.h"
#include "win32/wevtapi.h"
#include "stderr_lines.h"

namespace
{
std::wstring lower(std::wstring s)
{
	for (wchar_t& c : s)
		c = static_cast<wchar_t>(std::towlower(c));
	return s;
}

TEST(EventlogWin32, QueryLibraryComesFromTheSystemDirectory)
{
	const wevtapi_functions& f = wevtapi();

	ASSERT_TRUE(f.missing.empty()) << f.missing;
	ASSERT_NE(nullptr, f.module);
	EXPECT_EQ(&f, &wevtapi());

	wchar_t dir[MAX_PATH], file[MAX_PATH];
	const UINT dir_length = GetSystemDirectoryW(dir, MAX_PATH);
	const DWORD file_length = GetModuleFileNameW(f.module, file, MAX_PATH);

	ASSERT_GT(dir_length, 0U);
	ASSERT_GT(file_length, 0U);
	EXPECT_EQ(lower(std::wstring(dir, dir_length) + L"\\wevtapi.dll"), lower(std::wstring(file, file_length)));
}

TEST(EventlogWin32, VersionSixAndLaterUseTheQueryInterface)
{
	OSVERSIONINFOW info = {};

	info.dwOSVersionInfoSize = sizeof(info);
	ASSERT_TRUE(GetVersionExW(&info));
	EXPECT_EQ(6 > info.dwMajorVersion ? eventlog_api::classic : eventlog_api::query, eventlog_system_source()->api());
}

// One check of key through source; the position must not move on failure.
int check(eventlog_source& source, const char* key, log_item_state& item, int& values, std::string& error)
{
	uint64_t sent = item.lastlogsize;
	const eventlog_sink sink = [&](const eventlog_record&, const std::string&, uint16_t) {
		values++;
		return SUCCEED;
	};

	return process_eventlog_item(parse_eventlog_key(key, 20), false, 1, {}, source, item, sink, sent, error);
}

// Wine's event log cannot be opened through the query interface; a missing
// channel cannot be opened anywhere.
TEST(EventlogWin32, UnreadableQueryLogFailsAndKeepsThePosition)
{
	for (const char* key : {"eventlog[NoSuchChannel]", "eventlog[System]"})
	{
		std::unique_ptr<eventlog_source> source = eventlog_query_source();
		log_item_state item;
		item.lastlogsize = 42;
		int values = 0;
		std::string error;

		stderr_lines([&] { EXPECT_EQ(FAIL, check(*source, key, item, values, error)) << key; });
		EXPECT_FALSE(error.empty()) << key;
		EXPECT_EQ(42U, item.lastlogsize) << key;
		EXPECT_EQ(0, values) << key;
	}
}

TEST(EventlogWin32, ClassicLogs)
{
	std::unique_ptr<eventlog_source> source = eventlog_classic_source();
	log_item_state item;
	item.lastlogsize = 42;
	int values = 0;
	std::string error;

	// A log that is not registered.
	const std::vector<std::string> lines =
			stderr_lines([&] { EXPECT_EQ(FAIL, check(*source, "eventlog[NoSuchLog]", item, values, error)); });
	EXPECT_NE(std::string::npos, lines.at(0).find("Can't open Registry Key "
			"'SYSTEM\\CurrentControlSet\\Services\\EventLog\\NoSuchLog'")) << lines.at(0);
	EXPECT_EQ(42U, item.lastlogsize);

	// A registered log without records (all of Wine's are): nothing to
	// walk, and the position starts over.
	error.clear();
	const int ret = check(*source, "eventlog[Application]", item, values, error);

	ASSERT_EQ(SUCCEED, ret) << error;
	EXPECT_EQ(0, values);
	EXPECT_EQ(0U, item.lastlogsize);
}
}  // namespace
