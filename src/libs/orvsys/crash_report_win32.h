// Private to orvsys, Windows build: the pieces of the crash report that tests
// drive directly. The debug-help calls come through one table, so that a test
// can put a fake in its place that holds to the library's rules.
#ifndef ORVSYS_CRASH_REPORT_WIN32_H
#define ORVSYS_CRASH_REPORT_WIN32_H

#include <windows.h>
#include <dbghelp.h>

#include "crash_report.h"

struct crash_debug_help
{
	DWORD(WINAPI* get_options)() = nullptr;
	DWORD(WINAPI* set_options)(DWORD) = nullptr;
	BOOL(WINAPI* initialize)(HANDLE, PCWSTR, BOOL) = nullptr;
	BOOL(WINAPI* cleanup)(HANDLE) = nullptr;
	// Either may be null: older versions of the library lack them.
	BOOL(WINAPI* from_addr)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO) = nullptr;
	BOOL(WINAPI* line_from_addr)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64) = nullptr;
	BOOL(WINAPI* stack_walk)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
			PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64) = nullptr;
	PFUNCTION_TABLE_ACCESS_ROUTINE64 function_table_access = nullptr;
	PGET_MODULE_BASE_ROUTINE64 module_base = nullptr;
};

// The system's library, with the symbol lookups from the table of optional
// functions.
crash_debug_help crash_debug_help_of_system();

// The data of one report: registers, and the frames walked from the
// faulting context, each with its symbol, line and module as far as known.
crash_report_data crash_report_gather(const EXCEPTION_POINTERS& info, const crash_debug_help& dbghelp);

enum class crash_report_outcome
{
	written,
	// The thread faulted inside its own report: no second report over the
	// library's half-changed state.
	skipped_own_fault,
	// Another thread's report did not end within the wait.
	skipped_busy
};

// Gathers and logs one report. One report at a time in the process: the
// debug-help library is single-threaded, so a second crashing thread waits
// for the first report to end (at most crash_report_wait_ms).
crash_report_outcome crash_report_write(const EXCEPTION_POINTERS& info, const crash_debug_help& dbghelp);

// How long a crashing thread waits for another thread's report.
constexpr DWORD crash_report_wait_ms = 10000;

// Threads waiting now for another thread's report to end.
int crash_report_waiting();

#endif
