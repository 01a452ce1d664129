// Windows functions that not every system version has, with their real
// types: looked up once at start by orv_import_optional_functions(), before
// any thread starts. A caller checks its slot, which stays null when the
// function is missing. Windows build only: include it from *_win32.cpp files.
#ifndef ORV_WIN32_FUNCTIONS_H
#define ORV_WIN32_FUNCTIONS_H

#include <windows.h>
#include <psapi.h>

// The IP helper's records stay incomplete here, so that this header does not
// impose an include order of the socket headers on its users; a caller
// includes <iphlpapi.h> for them.
struct _MIB_IF_ROW2;
struct _MIB_IF_TABLE2;

struct orv_win32_functions
{
	// USER32.DLL (loaded for it: the program does not import it)
	DWORD(WINAPI* GetGuiResources)(HANDLE, DWORD) = nullptr;
	// KERNEL32.DLL
	BOOL(WINAPI* GetProcessIoCounters)(HANDLE, PIO_COUNTERS) = nullptr;
	BOOL(WINAPI* GlobalMemoryStatusEx)(LPMEMORYSTATUSEX) = nullptr;
	BOOL(WINAPI* GetFileInformationByHandleEx)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) = nullptr;
	VOID(WINAPI* GetNativeSystemInfo)(LPSYSTEM_INFO) = nullptr;
	// KERNEL32.DLL: processor groups (hosts with more than 64 processors)
	WORD(WINAPI* GetActiveProcessorGroupCount)() = nullptr;
	DWORD(WINAPI* GetActiveProcessorCount)(WORD) = nullptr;
	// KERNEL32.DLL as K32GetPerformanceInfo, else PSAPI.DLL
	BOOL(WINAPI* GetPerformanceInfo)(PPERFORMANCE_INFORMATION, DWORD) = nullptr;
	// IPHLPAPI.DLL: the 64-bit interface counters
	DWORD(WINAPI* GetIfEntry2)(_MIB_IF_ROW2*) = nullptr;
	DWORD(WINAPI* GetIfTable2)(_MIB_IF_TABLE2**) = nullptr;
	VOID(WINAPI* FreeMibTable)(PVOID) = nullptr;
	// PDH.DLL: performance counters (loaded for them). Its
	// records stay incomplete here too; a caller includes <pdh.h>.
	LONG(WINAPI* PdhOpenQueryW)(LPCWSTR, DWORD_PTR, HANDLE*) = nullptr;
	LONG(WINAPI* PdhCloseQuery)(HANDLE) = nullptr;
	LONG(WINAPI* PdhAddCounterW)(HANDLE, LPCWSTR, DWORD_PTR, HANDLE*) = nullptr;
	LONG(WINAPI* PdhRemoveCounter)(HANDLE) = nullptr;
	LONG(WINAPI* PdhValidatePathW)(LPCWSTR) = nullptr;
	LONG(WINAPI* PdhCollectQueryData)(HANDLE) = nullptr;
	LONG(WINAPI* PdhGetRawCounterValue)(HANDLE, LPDWORD, struct _PDH_RAW_COUNTER*) = nullptr;
	LONG(WINAPI* PdhCalculateCounterFromRawValue)(HANDLE, DWORD, struct _PDH_RAW_COUNTER*, struct _PDH_RAW_COUNTER*,
			struct _PDH_FMT_COUNTERVALUE*) = nullptr;
	LONG(WINAPI* PdhLookupPerfNameByIndexW)(LPCWSTR, DWORD, LPWSTR, LPDWORD) = nullptr;
	LONG(WINAPI* PdhAddEnglishCounterW)(HANDLE, LPCWSTR, DWORD_PTR, HANDLE*) = nullptr;
	LONG(WINAPI* PdhGetCounterInfoW)(HANDLE, BOOLEAN, LPDWORD, struct _PDH_COUNTER_INFO_W*) = nullptr;
	// DbgHelp.DLL (linked, so loaded from the start): symbol names and
	// source lines for the crash report's backtrace; older versions lack
	// them. Their records come from <dbghelp.h>.
	BOOL(WINAPI* SymFromAddr)(HANDLE, DWORD64, PDWORD64, struct _SYMBOL_INFO*) = nullptr;
	BOOL(WINAPI* SymGetLineFromAddr64)(HANDLE, DWORD64, PDWORD, struct _IMAGEHLP_LINE64*) = nullptr;
};

// The table filled at start; every slot null before that.
const orv_win32_functions& orv_win32();

#endif
