// The text of the crash report.
#include "crash_report.h"

#include <cinttypes>
#include <utility>

#include "orvcommon.h"

namespace
{
// Turns gathered crash data into the lines of the report and returns them without writing them
// anywhere. crash_report_lines sets the order: exception, program counter, registers, backtrace.
// Registers pass through a fixed table that decides their order, and each frame through
// crash_frame_text, after which its address is appended.
void add_register(std::vector<std::string>& lines, const char* name, uint64_t value)
{
	lines.push_back(orv_format("%-7s = %16" PRIx64 " = %20" PRIu64 " = %20" PRId64, name, value, value,
			static_cast<int64_t>(value)));
}

void add_registers(std::vector<std::string>& lines, const crash_registers& r)
{
	const std::pair<const char*, uint64_t> values[] = {{"r8", r.r8}, {"r9", r.r9}, {"r10", r.r10},
			{"r11", r.r11}, {"r12", r.r12}, {"r13", r.r13}, {"r14", r.r14}, {"r15", r.r15}, {"rdi", r.rdi},
			{"rsi", r.rsi}, {"rbp", r.rbp}, {"rbx", r.rbx}, {"rdx", r.rdx}, {"rax", r.rax}, {"rcx", r.rcx},
			{"rsp", r.rsp}, {"efl", r.eflags}, {"csgsfs", crash_csgsfs(r.cs, r.gs, r.fs)}};

	for (const auto& [name, value] : values)
		add_register(lines, name, value);
}
}  // namespace

uint64_t crash_csgsfs(uint16_t cs, uint16_t gs, uint16_t fs)
{
	// With cs 0x33, gs 0x2b and fs 0x53 this gives 0x332b5300; the low byte stays zero, and a gs
	// or fs above 0xff would overlap its left neighbour.
	return ((((static_cast<uint64_t>(cs) << 8) | gs) << 8) | fs) << 8;
}

std::string crash_frame_text(int number, const std::string& program_path, bool symbols_available,
		const crash_frame& frame)
{
	std::string text = orv_format("%d: %s", number, program_path.empty() ? "(unknown)" : program_path.c_str());

	if (!symbols_available)
		return text;

	text += '(';

	// Symbol and file are independent: with neither, the text ends in "()", unlike the bare path
	// returned above.
	if (frame.symbol.has_value())
		orv_format_append(text, "%s+0x%" PRIx64, frame.symbol->c_str(), frame.displacement);

	if (frame.file.has_value())
		orv_format_append(text, " %s:%u", frame.file->c_str(), frame.line);

	return text + ')';
}

std::string crash_frame_module_text(int number, const crash_frame& frame)
{
	if (!frame.module.has_value())
		return orv_format("%d: (unknown)", number);

	return orv_format("%d: %s+0x%" PRIx64, number, frame.module->c_str(), frame.module_offset);
}

std::vector<std::string> crash_report_lines(const crash_report_data& data)
{
	std::vector<std::string> lines;

	// The address is printed as a 64-bit pointer is on Windows: sixteen
	// upper-case hexadecimal digits.
	lines.push_back(orv_format("Unhandled exception %x detected at 0x%016" PRIX64 ". Crashing ...", data.code,
			data.address));
	lines.push_back("====== Fatal information: ======");
	lines.push_back(orv_format("Program counter: 0x%08" PRIx64, data.registers.rip));
	lines.push_back("=== Registers: ===");
	add_registers(lines, data.registers);
	lines.push_back("=== Backtrace: ===");

	int number = static_cast<int>(data.frames.size());

	for (const crash_frame& frame : data.frames)
	{
		lines.push_back(orv_format("%s [0x%" PRIx64 "]",
				crash_frame_text(number--, data.program_path, data.symbols_available, frame).c_str(), frame.pc));
	}

	// The same frames by module and offset: a host's debug-help library
	// reads only its own symbol formats, not the program's, and then these
	// are what turn an address into a function and a line (with the symbol
	// file shipped beside the program).
	lines.push_back("=== Frames by module: ===");
	number = static_cast<int>(data.frames.size());

	for (const crash_frame& frame : data.frames)
		lines.push_back(crash_frame_module_text(number--, frame));

	lines.push_back("================================");

	return lines;
}
