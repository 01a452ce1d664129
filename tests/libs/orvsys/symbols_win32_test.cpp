/*
 * Names the module and symbol used by the common symbol tests on Windows, and checks that load
 * mode brings in a module that loaded_only then finds.
 */
#include "orvsys.h"
#include "symbols_test_modules.h"

#include <gtest/gtest.h>

const char* const test_loaded_module = "KERNEL32.DLL";
const char* const test_present_symbol = "GetTickCount64";
const char* const test_missing_module = "ORV_MISSING.DLL";

TEST(SymbolsWindows, LoadModeLoadsAModuleNotLoadedYet)
{
	const char* module = "PSAPI.DLL";

	// If something has loaded the module before, load mode would prove nothing, so the test is
	// skipped.
	if (nullptr != orv_module_handle(module, orv_module_load::loaded_only))
		GTEST_SKIP() << module << " is already loaded";

	void* handle = orv_module_handle(module, orv_module_load::load);

	ASSERT_NE(nullptr, handle);
	EXPECT_NE(nullptr, orv_module_symbol(handle, "GetPerformanceInfo"));
	EXPECT_EQ(handle, orv_module_handle(module, orv_module_load::loaded_only));
}
