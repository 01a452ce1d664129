// The table of optional Windows functions.
#include "optional_symbols.h"

#include "orvsys.h"

namespace
{
// Every slot starts out null through the member initialisers, and import_optional_symbols() alone
// writes them. Readers get a const reference without a lock, so the import has to be finished
// before other threads look.
orv_optional_functions functions;
}  // namespace

const orv_optional_functions& orv_optional_symbols()
{
	return functions;
}

void import_optional_symbols()
{
	// Each row carries the address of its slot, so the import writes straight into functions.
	const orv_symbol_entry table[] = {
		{"USER32.DLL", "GetGuiResources", &functions.get_gui_resources},
		{"KERNEL32.DLL", "GetProcessIoCounters", &functions.get_process_io_counters},
		{"KERNEL32.DLL", "GlobalMemoryStatusEx", &functions.global_memory_status_ex},
		{"KERNEL32.DLL", "GetFileInformationByHandleEx", &functions.get_file_information_by_handle_ex},
		{"PSAPI.DLL", "GetPerformanceInfo", &functions.get_performance_info},
	};

	orv_symbols_import(table, orv_module_load::loaded_only);
}
