// The agent program's message table, as the event viewer reads it: the file
// loaded as data, message 1 formatted with the two inserts of every event.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "orv_unique_module.h"

namespace
{
// The program's Wine path: the root folder is drive Z:.
std::wstring agent_program()
{
	std::wstring path;

	for (const char* c = ORV_AGENT_EXE; '\0' != *c; c++)
		path += '/' == *c ? L'\\' : static_cast<wchar_t>(*c);

	return '\\' == path.front() ? L"Z:" + path : path;
}

TEST(MessageTable, EventMessageHasTwoInsertsAndLineEnd)
{
	orv_unique_module module(
			LoadLibraryExW(agent_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));

	ASSERT_NE(nullptr, module) << GetLastError();

	// With an argument array, each insert is one pointer-sized slot.
	DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(L"[1234]: "),
			reinterpret_cast<DWORD_PTR>(L"Orvane Agent stopped.")};
	wchar_t* text = nullptr;
	const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
					FORMAT_MESSAGE_ARGUMENT_ARRAY,
			module.get(), 1, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<LPWSTR>(&text), 0,
			reinterpret_cast<va_list*>(inserts));

	ASSERT_NE(0u, length) << GetLastError();
	EXPECT_EQ(L"[1234]:  Orvane Agent stopped.\r\n", std::wstring(text, length));
	LocalFree(text);

	// No other message is there.
	EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
						   FORMAT_MESSAGE_IGNORE_INSERTS,
			module.get(), 2, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr));
}
}  // namespace
