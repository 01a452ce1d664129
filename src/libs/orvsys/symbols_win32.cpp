// Windows optional-symbol lookup: modules by name, procedures by name.
#include "orvsys.h"

#include "module_path_win32.h"
#include "orvcommon.h"

#include <windows.h>

#include <vector>

namespace
{
// The system's own loader flag that searches the system directory alone, for
// the module and for the modules it needs in turn. Systems without it (an
// unpatched Windows 7) refuse the flag with ERROR_INVALID_PARAMETER; the
// loader documents that its presence goes with that of AddDllDirectory in
// the kernel.
constexpr DWORD search_system32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

bool loader_searches_system32()
{
	const HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
	return nullptr != kernel && nullptr != GetProcAddress(kernel, "AddDllDirectory");
}

HMODULE load_from_system_directory(const std::wstring& name)
{
	if (loader_searches_system32())
	{
		if (HMODULE handle = LoadLibraryExW(name.c_str(), nullptr, search_system32))
			return handle;

		if (ERROR_INVALID_PARAMETER != GetLastError())
			return nullptr;
	}

	// The older way: the module's full path in the system directory, with the
	// altered search order so that the modules it needs are looked for in
	// that directory first, not in the program's folder.
	// GetSystemDirectoryW gives 0 on failure and, when the buffer is too
	// small, the size it needs: a length not below the buffer's is no path.
	wchar_t dir[MAX_PATH];
	const UINT length = GetSystemDirectoryW(dir, MAX_PATH);

	if (0 == length || MAX_PATH <= length)
		return nullptr;

	return LoadLibraryExW((std::wstring(dir, length) + L"\\" + name).c_str(), nullptr,
			LOAD_WITH_ALTERED_SEARCH_PATH);
}
}  // namespace

void* orv_module_handle(const char* module, orv_module_load mode)
{
	std::wstring name = orv_utf8_to_wide(module);
	// GetModuleHandleW takes no reference: a module found loaded stays as it
	// is, and a loaded one stays for the process (neither is ever freed).
	HMODULE handle = GetModuleHandleW(name.c_str());

	// A module is loaded from the system directory only, never through the
	// search path, where the program's own folder or the working directory
	// could offer a planted copy.
	if (nullptr == handle && orv_module_load::load == mode)
		handle = load_from_system_directory(name);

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
