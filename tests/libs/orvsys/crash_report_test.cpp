// The text of the crash report: its order, the register block and the frame
// lines with and without symbols, all with full 64-bit values.
#include "crash_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The first argument is shifted by 24 bits, the second by 16 and the third by 8, so 0x33, 0x2b and
// 0x53 give 0x332b5300 and the lowest byte stays zero.
TEST(CrashReport, SelectorsCombined)
{
	EXPECT_EQ(0x332b0000ull, crash_csgsfs(0x33, 0x2b, 0));
	EXPECT_EQ(0x332b5300ull, crash_csgsfs(0x33, 0x2b, 0x53));
	// Selectors are 16 bits wide, so their bits overlap after the shifts.
	EXPECT_EQ(0xffffffff00ull, crash_csgsfs(0xffff, 0xffff, 0xffff));
	// This result needs more than 32 bits: 0x1234 shifted by 24 is 0x1234000000, and 32-bit
	// arithmetic would drop the leading 0x12.
	EXPECT_EQ(0x1234ull << 16 << 8, crash_csgsfs(0x1234, 0, 0));
}

TEST(CrashReport, FrameText)
{
	// The fields run pc, symbol and its offset, source file and its line, module and its offset.
	// The number beside an absent part is not printed.
	crash_frame found{0x140001234, std::string("crash_here"), 0x1f, std::string("src/probe.cpp"), 42, std::nullopt, 0};
	crash_frame symbol_only{0x140001234, std::string("crash_here"), 0x1f, std::nullopt, 0, std::nullopt, 0};
	crash_frame unknown{0x7ff800001000, std::nullopt, 0, std::nullopt, 0, std::nullopt, 0};

	EXPECT_EQ("3: C:\\a\\orvane_duvure.exe(crash_here+0x1f src/probe.cpp:42)",
			crash_frame_text(3, "C:\\a\\orvane_duvure.exe", true, found));
	EXPECT_EQ("3: C:\\a\\orvane_duvure.exe(crash_here+0x1f)",
			crash_frame_text(3, "C:\\a\\orvane_duvure.exe", true, symbol_only));
	// When symbols are available but this frame has none, the parentheses stay and are empty.
	EXPECT_EQ("2: C:\\a\\orvane_duvure.exe()", crash_frame_text(2, "C:\\a\\orvane_duvure.exe", true, unknown));
	// Without the symbol functions only the number and the path are shown.
	EXPECT_EQ("1: C:\\a\\orvane_duvure.exe", crash_frame_text(1, "C:\\a\\orvane_duvure.exe", false, found));
	EXPECT_EQ("1: (unknown)", crash_frame_text(1, "", false, found));
}

TEST(CrashReport, Lines)
{
	crash_report_data data;

	data.code = 0xc0000005;
	data.address = 0x140001234;
	data.registers.rip = 0x7ff612345678;
	// All bits set tells the three columns of a register line apart: hexadecimal, unsigned
	// decimal, and signed decimal, which shows -1.
	data.registers.rax = 0xffffffffffffffffull;
	data.registers.r8 = 8;
	data.registers.eflags = 0x10246;
	data.registers.cs = 0x33;
	data.registers.gs = 0x2b;
	data.program_path = "C:\\a\\orvane_duvure.exe";
	data.symbols_available = true;
	// The second frame has neither symbol nor module, so it takes the fallback in both frame
	// lists.
	data.frames = {{0x7ff612345678, std::string("inner"), 0x10, std::string("a.cpp"), 7,
						   std::string("C:\\a\\orvane_duvure.exe"), 0x5678},
			{0x7ff612340000, std::nullopt, 0, std::nullopt, 0, std::nullopt, 0}};

	const std::vector<std::string> lines = crash_report_lines(data);

	// Four opening lines, 18 registers, two list headings and the closing rule make 25. Each frame
	// adds a line to both lists, so two frames give 29.
	ASSERT_EQ(29u, lines.size());
	// The exception address is padded to 16 digits, while the program counter two lines on takes
	// only the 12 it needs.
	EXPECT_EQ("Unhandled exception c0000005 detected at 0x0000000140001234. Crashing ...", lines[0]);
	EXPECT_EQ("====== Fatal information: ======", lines[1]);
	EXPECT_EQ("Program counter: 0x7ff612345678", lines[2]);
	EXPECT_EQ("=== Registers: ===", lines[3]);
	EXPECT_EQ("r8      =                8 =                    8 =                    8", lines[4]);
	EXPECT_EQ("r15     =                0 =                    0 =                    0", lines[11]);
	EXPECT_EQ("rax     = ffffffffffffffff = 18446744073709551615 =                   -1", lines[17]);
	EXPECT_EQ("rsp     =                0 =                    0 =                    0", lines[19]);
	EXPECT_EQ("efl     =            10246 =                66118 =                66118", lines[20]);
	EXPECT_EQ("csgsfs  =         332b0000 =            858456064 =            858456064", lines[21]);
	EXPECT_EQ("=== Backtrace: ===", lines[22]);
	// Frames count down from their number.
	EXPECT_EQ("2: C:\\a\\orvane_duvure.exe(inner+0x10 a.cpp:7) [0x7ff612345678]", lines[23]);
	// A frame without a module still gets the program's path here, but the module list below
	// prints (unknown) for it.
	EXPECT_EQ("1: C:\\a\\orvane_duvure.exe() [0x7ff612340000]", lines[24]);
	// Then the same frames by module and offset from the module's base.
	EXPECT_EQ("=== Frames by module: ===", lines[25]);
	EXPECT_EQ("2: C:\\a\\orvane_duvure.exe+0x5678", lines[26]);
	EXPECT_EQ("1: (unknown)", lines[27]);
	EXPECT_EQ("================================", lines[28]);

	const char* order[] = {"r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "rdi", "rsi", "rbp", "rbx", "rdx",
			"rax", "rcx", "rsp", "efl", "csgsfs"};

	// Register lines start at index 4, after the opening lines. The name is the text before the
	// first space of its padded column.
	for (std::size_t i = 0; i < std::size(order); i++)
		EXPECT_EQ(std::string(order[i]), lines[4 + i].substr(0, lines[4 + i].find(' '))) << i;
}

TEST(CrashReport, SmallProgramCounterKeepsEightDigits)
{
	// With no frames, both list headings are still written, directly followed by the closing rule
	// at index 24.
	crash_report_data data;

	data.registers.rip = 0x401000;

	EXPECT_EQ("Program counter: 0x00401000", crash_report_lines(data)[2]);
	EXPECT_EQ("=== Backtrace: ===", crash_report_lines(data)[22]);
	EXPECT_EQ("=== Frames by module: ===", crash_report_lines(data)[23]);
	EXPECT_EQ("================================", crash_report_lines(data)[24]);
}

TEST(CrashReport, FrameByModule)
{
	struct row
	{
		int number;
		crash_frame frame;
		const char* text;
	};

	// The printed offset comes from the frame's last field and is not worked out from pc: the
	// third row has a large pc, yet its zero offset prints as +0x0.
	const row rows[] = {
			{3, {0x140001234, std::nullopt, 0, std::nullopt, 0, std::string("C:\\a\\orvane_duvure.exe"), 0x1234},
					"3: C:\\a\\orvane_duvure.exe+0x1234"},
			// The offset is the frame's own, whatever the library found.
			{12, {0x7ff8a0011000, std::string("sym"), 8, std::string("x.c"), 1,
						 std::string("C:\\Windows\\System32\\ntdll.dll"), 0x11000},
					"12: C:\\Windows\\System32\\ntdll.dll+0x11000"},
			{1, {0x7ff612345678, std::nullopt, 0, std::nullopt, 0, std::string("m.dll"), 0}, "1: m.dll+0x0"},
			{1, {0x10, std::nullopt, 0, std::nullopt, 0, std::nullopt, 0}, "1: (unknown)"},
	};

	for (const row& r : rows)
		EXPECT_EQ(r.text, crash_frame_module_text(r.number, r.frame));
}
}  // namespace
