// Private to orvsys, Windows build: the full path of a loaded module.
#ifndef ORVSYS_MODULE_PATH_WIN32_H
#define ORVSYS_MODULE_PATH_WIN32_H

#include <windows.h>

#include <string>

// The path of module (null: the program itself) in UTF-8; empty when the
// system cannot tell it.
std::string orv_module_path(HMODULE module);

#endif
