// Windows functions that not every system version has, with their real
// types: looked up once at start by orv_import_optional_functions(), before
// any thread starts. A caller checks its slot, which stays null when the
// function is missing. Windows build only: include it from *_win32.cpp files.
#ifndef ORV_WIN32_FUNCTIONS_H
#define ORV_WIN32_FUNCTIONS_H

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <psapi.h>

struct orv_win32_functions
{
	// USER32.DLL
	DWORD(WINAPI* GetGuiResources)(HANDLE, DWORD) = nullptr;
	// KERNEL32.DLL
	BOOL(WINAPI* GetProcessIoCounters)(HANDLE, PIO_COUNTERS) = nullptr;
	BOOL(WINAPI* GlobalMemoryStatusEx)(LPMEMORYSTATUSEX) = nullptr;
	BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = nullptr;
	VOID(WINAPI* GetNativeSystemInfo)(LPSYSTEM_INFO) = nullptr;
	// PSAPI.DLL
	BOOL(WINAPI* GetPerformanceInfo)(PPERFORMANCE_INFORMATION, DWORD) = nullptr;
	// IPHLPAPI.DLL: the 64-bit interface counters
	NETIO_STATUS(WINAPI* GetIfEntry2)(PMIB_IF_ROW2) = nullptr;
	NETIO_STATUS(WINAPI* GetIfTable2)(PMIB_IF_TABLE2*) = nullptr;
	VOID(WINAPI* FreeMibTable)(PVOID) = nullptr;
};

// The table filled at start; every slot null before that.
const orv_win32_functions& orv_win32();

#endif
