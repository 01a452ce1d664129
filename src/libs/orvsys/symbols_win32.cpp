// Windows optional-symbol lookup: modules by name, procedures by name.
#include "orvsys.h"

#include "module_path_win32.h"
#include "orvcommon.h"

#include <windows.h>

#include <vector>

void* orv_module_handle(const char* module, orv_module_load mode)
{
	std::wstring name = orv_utf8_to_wide(module);
	HMODULE handle = GetModuleHandleW(name.c_str());

	// A module is loaded from the system directory only, never through the
	// search path, where the program's own folder or the working directory
	// could offer a planted copy.
	if (nullptr == handle && orv_module_load::load == mode)
	{
		wchar_t dir[MAX_PATH];
		UINT length = GetSystemDirectoryW(dir, MAX_PATH);

		if (0 != length && MAX_PATH > length)
			handle = LoadLibraryW((std::wstring(dir, length) + L"\\" + name).c_str());
	}

	return handle;
}

void* orv_module_symbol(void* module, const char* name)
{
	return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string orv_module_path(HMODULE module)
{
	std::vector<wchar_t> buffer(MAX_PATH);

	for (;;)
	{
		const DWORD size = static_cast<DWORD>(buffer.size());
		const DWORD length = GetModuleFileNameW(module, buffer.data(), size);

		if (0 == length)
			return std::string();

		// A path that fills the buffer exactly was cut to fit it.
		if (length < size)
			return orv_wide_to_utf8(std::wstring_view(buffer.data(), length));

		buffer.resize(buffer.size() * 2);
	}
}

std::string orv_program_file_path()
{
	return orv_module_path(nullptr);
}
