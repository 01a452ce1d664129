/*
 * Names the module and symbol used by the common symbol tests on this platform, and checks that
 * load mode brings in a module that loaded_only then finds.
 */
#include "orvsys.h"
#include "symbols_test_modules.h"

#include <gtest/gtest.h>

const char* const test_loaded_module = "libc.so.6";
const char* const test_present_symbol = "getpid";
const char* const test_missing_module = "liborv_missing.so.0";

TEST(SymbolsNative, LoadModeLoadsAModuleNotLoadedYet)
{
	// The test program does not link the C library's dlopen test module.
	const char* module = "libanl.so.1";

	// A module that is already present would pass without any loading, so the test is skipped
	// then.
	if (nullptr != orv_module_handle(module, orv_module_load::loaded_only))
		GTEST_SKIP() << module << " is already loaded";

	void* handle = orv_module_handle(module, orv_module_load::load);

	ASSERT_NE(nullptr, handle);
	EXPECT_NE(nullptr, orv_module_symbol(handle, "getaddrinfo_a"));
	EXPECT_EQ(handle, orv_module_handle(module, orv_module_load::loaded_only));
}
