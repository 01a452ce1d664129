// Windows optional-symbol lookup: modules by name, procedures by name.
#include "orvsys.h"

#include "orvcommon.h"

#include <windows.h>

void* orv_module_handle(const char* module, orv_module_load mode)
{
	std::wstring name = orv_utf8_to_wide(module);
	HMODULE handle = GetModuleHandleW(name.c_str());

	if (nullptr == handle && orv_module_load::load == mode)
		handle = LoadLibraryW(name.c_str());

	return handle;
}

void* orv_module_symbol(void* module, const char* name)
{
	return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
