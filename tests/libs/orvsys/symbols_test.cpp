/*
 * Checks how functions are looked up in modules at run time and how a table of such lookups fills
 * pointer slots. Each table row names a module, a symbol and the address of a slot; the import
 * writes the slot and reports a miss as a debug line through the log sink. The sink and the
 * captured lines are shared by the whole process, so the test that reads them clears the list
 * first and removes the sink after its import. The last test checks the program's own path.
 */
#include "orvcommon.h"
#include "orvsys.h"
#include "symbols_test_modules.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// The lines this library hands to its log sink, with their levels.
std::vector<std::string> sink_lines;

// The level goes in front of the text, so one string comparison checks both.
void capture_line(int level, const char* fmt, va_list args)
{
	sink_lines.push_back(orv_format("%d:", level) + orv_vformat(fmt, args));
}
}  // namespace

TEST(Symbols, LookupFindsLoadedSymbolsOnly)
{
	void* loaded = orv_module_handle(test_loaded_module, orv_module_load::loaded_only);

	ASSERT_NE(nullptr, loaded);
	EXPECT_NE(nullptr, orv_module_symbol(loaded, test_present_symbol));
	EXPECT_EQ(nullptr, orv_module_symbol(loaded, "orv_no_such_symbol"));
	// A module that does not exist gives null in both modes, whether or not loading is allowed.
	EXPECT_EQ(nullptr, orv_module_handle(test_missing_module, orv_module_load::loaded_only));
	EXPECT_EQ(nullptr, orv_module_handle(test_missing_module, orv_module_load::load));
}

TEST(Symbols, ImportFillsPresentSlotsAndLogsMissingOnes)
{
	// The slots that must fail start out non-null, so finding null afterwards proves that the
	// import cleared them.
	int sentinel = 0;
	void* present = nullptr;
	void* no_module = &sentinel;
	void* no_symbol = &sentinel;
	const std::array<orv_symbol_entry, 3> table = {{
			{test_loaded_module, test_present_symbol, &present},
			{test_missing_module, test_present_symbol, &no_module},
			{test_loaded_module, "orv_no_such_symbol", &no_symbol},
	}};

	sink_lines.clear();
	orv_set_common_log_sink(capture_line);
	orv_symbols_import(table);
	orv_set_common_log_sink(nullptr);

	EXPECT_EQ(orv_module_symbol(orv_module_handle(test_loaded_module, orv_module_load::loaded_only),
					  test_present_symbol),
			present);
	EXPECT_EQ(nullptr, no_module);
	EXPECT_EQ(nullptr, no_symbol);

	// One line per failed row, in table order. The row that resolves logs nothing, and a missing
	// module is not also reported as a missing symbol.
	const std::vector<std::string> expected = {
			orv_format("%d:unable to get handle to %s", LOG_LEVEL_DEBUG, test_missing_module),
			orv_format("%d:unable to resolve symbol 'orv_no_such_symbol'", LOG_LEVEL_DEBUG)};

	EXPECT_EQ(expected, sink_lines);
}

// A function that lives in one of several places has one row per place for
// the same slot: the first place that has it wins, whatever follows.
TEST(Symbols, TheFirstPlaceThatHasTheFunctionFillsItsSlot)
{
	void* const present = orv_module_symbol(orv_module_handle(test_loaded_module, orv_module_load::loaded_only),
			test_present_symbol);
	ASSERT_NE(nullptr, present);

	struct place
	{
		const char* module;
		const char* name;
	};
	const place here{test_loaded_module, test_present_symbol};
	const place no_module{test_missing_module, test_present_symbol};
	const place no_symbol{test_loaded_module, "orv_no_such_symbol"};

	struct
	{
		const char* what;
		std::vector<place> places;
		void* expected;
	} const cases[] = {
		{"found first", {here, no_module}, present},
		{"found after a missing module", {no_module, here}, present},
		{"found after a missing symbol", {no_symbol, here}, present},
		{"a later place is not looked at", {here, no_symbol}, present},
		{"nowhere", {no_module, no_symbol}, nullptr},
	};

	for (const auto& c : cases)
	{
		// The sentinel is neither null nor the expected function, so a slot the import left
		// untouched fails every case, including "nowhere".
		int sentinel = 0;
		void* slot = &sentinel;
		std::vector<orv_symbol_entry> table;

		// All rows of a case point at the same slot, which makes them alternatives tried in order.
		for (const place& p : c.places)
			table.push_back({p.module, p.name, &slot});

		orv_symbols_import(table);
		EXPECT_EQ(c.expected, slot) << c.what;
	}
}

// Without a log the debug lines are dropped.
TEST(Symbols, DebugLinesWithoutASinkAreDropped)
{
	void* slot = nullptr;
	const std::array<orv_symbol_entry, 1> table = {{{test_missing_module, test_present_symbol, &slot}}};

	orv_set_progname("test_orvsys");
	testing::internal::CaptureStderr();
	orv_symbols_import(table);
	std::string captured = testing::internal::GetCapturedStderr();

	EXPECT_EQ("", captured);
}

// The test program's own file, found whole however it was started.
TEST(Symbols, ProgramFilePathNamesThisProgram)
{
	std::string path = orv_program_file_path();

	// Lower case lets the ending match however the path is spelled. The cast to unsigned char is
	// needed because tolower is undefined for negative values other than EOF.
	for (char& c : path)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

	// This also guarantees that the characters at 0 and 1 read below exist.
	ASSERT_GT(path.size(), std::string("test_orvsys").size());
	EXPECT_TRUE(path.ends_with("/test_orvsys") || path.ends_with("\\test_orvsys.exe")) << path;
	// The path must be absolute: a leading slash, or a colon after a drive letter.
	EXPECT_TRUE('/' == path[0] || ':' == path[1]) << path;
}
