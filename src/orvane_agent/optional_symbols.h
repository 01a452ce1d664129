// Windows functions that not every system version has: looked up once at
// start, before any thread; a metric that needs one checks its slot (null
// when the function is missing).
#ifndef ORVANE_AGENT_OPTIONAL_SYMBOLS_H
#define ORVANE_AGENT_OPTIONAL_SYMBOLS_H

struct orv_optional_functions
{
	void* get_gui_resources = nullptr;                   // USER32.DLL GetGuiResources
	void* get_process_io_counters = nullptr;             // KERNEL32.DLL GetProcessIoCounters
	void* global_memory_status_ex = nullptr;             // KERNEL32.DLL GlobalMemoryStatusEx
	void* get_file_information_by_handle_ex = nullptr;   // KERNEL32.DLL GetFileInformationByHandleEx
	void* get_performance_info = nullptr;                // PSAPI.DLL GetPerformanceInfo
};

const orv_optional_functions& orv_optional_symbols();

// Fills the slots from modules the process has already loaded; a missing
// module or function is logged at debug level.
void import_optional_symbols();

#endif
