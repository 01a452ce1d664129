// The crash report: the lines written to the log when a worker thread
// raises an exception that nothing handles. The Windows build gathers the
// data (crash_report_win32.cpp); the text is built here, the same on both
// builds.
#ifndef ORVSYS_CRASH_REPORT_H
#define ORVSYS_CRASH_REPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The processor registers of the faulting context that the report shows.
struct crash_registers
{
	uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
	uint64_t rdi = 0, rsi = 0, rbp = 0, rbx = 0, rdx = 0, rax = 0, rcx = 0, rsp = 0;
	uint64_t rip = 0;
	uint32_t eflags = 0;
	uint16_t cs = 0, gs = 0, fs = 0;
};

// One stack frame as the debugging-support library describes it.
struct crash_frame
{
	uint64_t pc = 0;
	std::optional<std::string> symbol;  // found symbol name
	uint64_t displacement = 0;          // from the symbol's start
	std::optional<std::string> file;    // found source file, with line
	unsigned line = 0;
	// The module (program or library) that holds pc, and pc's offset from
	// the module's base: what resolves the frame against the program's
	// symbol file when the library found no symbol.
	std::optional<std::string> module;
	uint64_t module_offset = 0;
};

struct crash_report_data
{
	uint32_t code = 0;     // exception code
	uint64_t address = 0;  // exception address
	crash_registers registers;
	std::string program_path;      // empty when unknown
	bool symbols_available = false;  // the symbol functions were there
	std::vector<crash_frame> frames;  // innermost first
};

// The code, GS and FS selectors in one number, as the register block shows
// them: ((((cs << 8) | gs) << 8) | fs) << 8.
uint64_t crash_csgsfs(uint16_t cs, uint16_t gs, uint16_t fs);

// "<number>: <path>" with "(<symbol>+0x<displacement> <file>:<line>)" parts
// as far as they are known.
std::string crash_frame_text(int number, const std::string& program_path, bool symbols_available,
		const crash_frame& frame);

// "<number>: <module>+0x<offset>", or "<number>: (unknown)" when no module
// holds the frame's address.
std::string crash_frame_module_text(int number, const crash_frame& frame);

// Every line of the report in order; frames are numbered from their count
// down, first with the debugging-support library's description, then again
// by module and offset. Addresses and registers are shown with their full
// 64 bits.
std::vector<std::string> crash_report_lines(const crash_report_data& data);

#endif
