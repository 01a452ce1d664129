// Every optional function that the agent relies on resolves, each from the
// module where the system keeps it, including those in modules the program
// does not import and so has not loaded.
#include "orv_win32_functions.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
template <typename F>
void* as_address(F f)
{
	return reinterpret_cast<void*>(f);
}
}  // namespace

TEST(OptionalFunctionsWindows, EverySlotTheAgentUsesResolves)
{
	orv_import_optional_functions();
	const orv_win32_functions& f = orv_win32();

	const struct
	{
		const char* name;
		void* slot;
	} slots[] = {
		{"GetGuiResources", as_address(f.GetGuiResources)},
		{"GetProcessIoCounters", as_address(f.GetProcessIoCounters)},
		{"GlobalMemoryStatusEx", as_address(f.GlobalMemoryStatusEx)},
		{"GetFileInformationByHandleEx", as_address(f.GetFileInformationByHandleEx)},
		{"GetNativeSystemInfo", as_address(f.GetNativeSystemInfo)},
		{"GetActiveProcessorGroupCount", as_address(f.GetActiveProcessorGroupCount)},
		{"GetActiveProcessorCount", as_address(f.GetActiveProcessorCount)},
		{"GetPerformanceInfo", as_address(f.GetPerformanceInfo)},
		{"GetIfEntry2", as_address(f.GetIfEntry2)},
		{"GetIfTable2", as_address(f.GetIfTable2)},
		{"FreeMibTable", as_address(f.FreeMibTable)},
		{"PdhOpenQueryW", as_address(f.PdhOpenQueryW)},
		{"PdhCloseQuery", as_address(f.PdhCloseQuery)},
		{"PdhAddCounterW", as_address(f.PdhAddCounterW)},
		{"PdhRemoveCounter", as_address(f.PdhRemoveCounter)},
		{"PdhValidatePathW", as_address(f.PdhValidatePathW)},
		{"PdhCollectQueryData", as_address(f.PdhCollectQueryData)},
		{"PdhGetRawCounterValue", as_address(f.PdhGetRawCounterValue)},
		{"PdhCalculateCounterFromRawValue", as_address(f.PdhCalculateCounterFromRawValue)},
		{"PdhLookupPerfNameByIndexW", as_address(f.PdhLookupPerfNameByIndexW)},
		{"PdhAddEnglishCounterW", as_address(f.PdhAddEnglishCounterW)},
		{"PdhGetCounterInfoW", as_address(f.PdhGetCounterInfoW)},
		{"SymFromAddr", as_address(f.SymFromAddr)},
		{"SymGetLineFromAddr64", as_address(f.SymGetLineFromAddr64)},
	};

	for (const auto& s : slots)
		EXPECT_NE(nullptr, s.slot) << s.name;

	// The process status function comes from the kernel, where Windows 7 and
	// later keep it, not from the older library.
	void* const kernel = orv_module_handle("KERNEL32.DLL", orv_module_load::loaded_only);
	ASSERT_NE(nullptr, kernel);
	EXPECT_EQ(orv_module_symbol(kernel, "K32GetPerformanceInfo"), as_address(f.GetPerformanceInfo));
}
