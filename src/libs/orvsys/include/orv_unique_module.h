// A loaded module that is released when its owner goes: one wrapper for every
// LoadLibrary(Ex) handle. Windows build only: include it from *_win32.cpp
// files and Windows-only tests.
#ifndef ORV_UNIQUE_MODULE_H
#define ORV_UNIQUE_MODULE_H

#include <windows.h>

#include <memory>
#include <type_traits>

// LoadLibraryExW gives NULL on failure, so a null module has nothing to
// release; each successful load is paired with one FreeLibrary (a module
// from GetModuleHandle(Ex) without a reference taken must not go here).
struct orv_module_releaser
{
	void operator()(HMODULE module) const { FreeLibrary(module); }
};

using orv_unique_module = std::unique_ptr<std::remove_pointer_t<HMODULE>, orv_module_releaser>;

#endif
