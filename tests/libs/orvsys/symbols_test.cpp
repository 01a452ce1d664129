#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"
#include "symbols_test_modules.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

TEST(Symbols, LookupFindsLoadedSymbolsOnly)
{
	void* loaded = orv_module_handle(test_loaded_module, orv_module_load::loaded_only);

	ASSERT_NE(nullptr, loaded);
	EXPECT_NE(nullptr, orv_module_symbol(loaded, test_present_symbol));
	EXPECT_EQ(nullptr, orv_module_symbol(loaded, "orv_no_such_symbol"));
	EXPECT_EQ(nullptr, orv_module_handle(test_missing_module, orv_module_load::loaded_only));
	EXPECT_EQ(nullptr, orv_module_handle(test_missing_module, orv_module_load::load));
}

TEST(Symbols, ImportFillsPresentSlotsAndLogsMissingOnes)
{
	int sentinel = 0;
	void* present = nullptr;
	void* no_module = &sentinel;
	void* no_symbol = &sentinel;
	const std::array<orv_symbol_entry, 3> table = {{
			{test_loaded_module, test_present_symbol, &present},
			{test_missing_module, test_present_symbol, &no_module},
			{test_loaded_module, "orv_no_such_symbol", &no_symbol},
	}};

	orv_set_progname("test_orvsys");
	std::string log_error;  // the undefined destination cannot fail
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_DEBUG, nullptr, 0, log_error);
	testing::internal::CaptureStderr();
	orv_symbols_import(table);
	std::string captured = testing::internal::GetCapturedStderr();
	orv_log_open(LOG_TYPE_UNDEFINED, LOG_LEVEL_WARNING, nullptr, 0, log_error);

	EXPECT_EQ(orv_module_symbol(orv_module_handle(test_loaded_module, orv_module_load::loaded_only),
					  test_present_symbol),
			present);
	EXPECT_EQ(nullptr, no_module);
	EXPECT_EQ(nullptr, no_symbol);

	std::string prefix = orv_format("test_orvsys [%li]: DEBUG: ", orv_thread_number());

	EXPECT_EQ(prefix + "unable to get handle to " + test_missing_module + "\n" + prefix +
					"unable to resolve symbol 'orv_no_such_symbol'\n",
			captured);
}

// The test program's own file, found whole however it was started.
TEST(Symbols, ProgramFilePathNamesThisProgram)
{
	std::string path = orv_program_file_path();

	for (char& c : path)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

	ASSERT_GT(path.size(), std::string("test_orvsys").size());
	EXPECT_TRUE(path.ends_with("/test_orvsys") || path.ends_with("\\test_orvsys.exe")) << path;
	EXPECT_TRUE('/' == path[0] || ':' == path[1]) << path;
}
