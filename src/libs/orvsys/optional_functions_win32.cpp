// The one place that says which Windows functions are optional, and where
// each is found.
#include "orv_win32_functions.h"
#include "orvsys.h"

namespace
{
// Shared by the whole process: orv_import_optional_functions() writes it through the slot
// addresses, and callers see it read-only through orv_win32().
orv_win32_functions table;

// Takes the slot by reference so that the entry points at the table's own member, not at a copy. F
// is deduced from each member, and the cast to void** lets functions of different types share one
// array.
template <typename F>
orv_symbol_entry slot_entry(const char* module, const char* name, F& slot)
{
	return {module, name, reinterpret_cast<void**>(&slot)};
}
}  // namespace

const orv_win32_functions& orv_win32()
{
	return table;
}

void orv_import_optional_functions()
{
	// Each function is looked for where the system documents it. The process
	// status functions moved into the kernel as K32* names (Windows 7 and
	// later); PSAPI.DLL keeps them for older systems. A module the program
	// does not import (USER32.DLL, PSAPI.DLL, PDH.DLL) is not loaded yet and
	// is loaded here, once, from the system directory.
	const orv_symbol_entry entries[] = {
		slot_entry("USER32.DLL", "GetGuiResources", table.GetGuiResources),
		slot_entry("KERNEL32.DLL", "GetProcessIoCounters", table.GetProcessIoCounters),
		slot_entry("KERNEL32.DLL", "GlobalMemoryStatusEx", table.GlobalMemoryStatusEx),
		slot_entry("KERNEL32.DLL", "GetFileInformationByHandleEx", table.GetFileInformationByHandleEx),
		slot_entry("KERNEL32.DLL", "GetNativeSystemInfo", table.GetNativeSystemInfo),
		slot_entry("KERNEL32.DLL", "GetActiveProcessorGroupCount", table.GetActiveProcessorGroupCount),
		slot_entry("KERNEL32.DLL", "GetActiveProcessorCount", table.GetActiveProcessorCount),
		slot_entry("KERNEL32.DLL", "K32GetPerformanceInfo", table.GetPerformanceInfo),
		slot_entry("PSAPI.DLL", "GetPerformanceInfo", table.GetPerformanceInfo),
		slot_entry("IPHLPAPI.DLL", "GetIfEntry2", table.GetIfEntry2),
		slot_entry("IPHLPAPI.DLL", "GetIfTable2", table.GetIfTable2),
		slot_entry("IPHLPAPI.DLL", "FreeMibTable", table.FreeMibTable),
		slot_entry("DbgHelp.DLL", "SymFromAddr", table.SymFromAddr),
		slot_entry("DbgHelp.DLL", "SymGetLineFromAddr64", table.SymGetLineFromAddr64),
		slot_entry("PDH.DLL", "PdhOpenQueryW", table.PdhOpenQueryW),
		slot_entry("PDH.DLL", "PdhCloseQuery", table.PdhCloseQuery),
		slot_entry("PDH.DLL", "PdhAddCounterW", table.PdhAddCounterW),
		slot_entry("PDH.DLL", "PdhRemoveCounter", table.PdhRemoveCounter),
		slot_entry("PDH.DLL", "PdhValidatePathW", table.PdhValidatePathW),
		slot_entry("PDH.DLL", "PdhCollectQueryData", table.PdhCollectQueryData),
		slot_entry("PDH.DLL", "PdhGetRawCounterValue", table.PdhGetRawCounterValue),
		slot_entry("PDH.DLL", "PdhCalculateCounterFromRawValue", table.PdhCalculateCounterFromRawValue),
		slot_entry("PDH.DLL", "PdhLookupPerfNameByIndexW", table.PdhLookupPerfNameByIndexW),
		slot_entry("PDH.DLL", "PdhAddEnglishCounterW", table.PdhAddEnglishCounterW),
		slot_entry("PDH.DLL", "PdhGetCounterInfoW", table.PdhGetCounterInfoW),
	};

	orv_symbols_import(entries, orv_module_load::load);
}
