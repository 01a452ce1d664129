// The crash report of the Windows build: an unhandled-exception filter that,
// for an exception raised in a worker thread, logs the exception, the
// registers and a backtrace walked with the debug-help library, and then lets
// the exception go on to end the process.
#include "orvsys.h"

#include "crash_report.h"
#include "orv_win32_functions.h"
#include "orvcommon.h"
#include "common_log.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// Room for a symbol's name in the symbol record.
constexpr DWORD max_symbol_name = 2000;

// Set in the threads that run under the report.
thread_local bool worker_thread = false;

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
std::once_flag filter_installed;

crash_registers registers_of(const CONTEXT& c)
{
	crash_registers r;

	r.r8 = c.R8, r.r9 = c.R9, r.r10 = c.R10, r.r11 = c.R11, r.r12 = c.R12, r.r13 = c.R13, r.r14 = c.R14;
	r.r15 = c.R15, r.rdi = c.Rdi, r.rsi = c.Rsi, r.rbp = c.Rbp, r.rbx = c.Rbx, r.rdx = c.Rdx, r.rax = c.Rax;
	r.rcx = c.Rcx, r.rsp = c.Rsp, r.rip = c.Rip, r.eflags = c.EFlags;
	r.cs = c.SegCs, r.gs = c.SegGs, r.fs = c.SegFs;

	return r;
}

// The symbol handler of the process, released when the report is done.
class symbol_session
{
public:
	symbol_session(HANDLE process, const std::wstring& search_path) : process_(process)
	{
		const orv_win32_functions& functions = orv_win32();

		if (nullptr == functions.SymFromAddr && nullptr == functions.SymGetLineFromAddr64)
			return;

		SymSetOptions(SymGetOptions() | SYMOPT_LOAD_LINES);

		if (FALSE == SymInitializeW(process_, search_path.c_str(), TRUE))
			return;

		initialised_ = true;
		symbol_buffer_.resize(sizeof(SYMBOL_INFO) + max_symbol_name * sizeof(CHAR));
	}

	~symbol_session()
	{
		if (initialised_)
			SymCleanup(process_);
	}

	symbol_session(const symbol_session&) = delete;
	symbol_session& operator=(const symbol_session&) = delete;

	bool available() const { return initialised_; }

	void describe(crash_frame& frame)
	{
		const orv_win32_functions& functions = orv_win32();

		if (!initialised_)
			return;

		if (nullptr != functions.SymFromAddr)
		{
			auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_buffer_.data());
			DWORD64 displacement = 0;

			*symbol = SYMBOL_INFO{};
			symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
			symbol->MaxNameLen = max_symbol_name;

			if (FALSE != functions.SymFromAddr(process_, frame.pc, &displacement, symbol))
			{
				frame.symbol = std::string(symbol->Name, strnlen(symbol->Name, max_symbol_name));
				frame.displacement = displacement;
			}
		}

		if (nullptr != functions.SymGetLineFromAddr64)
		{
			IMAGEHLP_LINE64 line{};
			DWORD displacement = 0;

			line.SizeOfStruct = sizeof(line);

			if (FALSE != functions.SymGetLineFromAddr64(process_, frame.pc, &displacement, &line) &&
					nullptr != line.FileName)
			{
				frame.file = line.FileName;
				frame.line = line.LineNumber;
			}
		}
	}

private:
	HANDLE process_;
	bool initialised_ = false;
	std::vector<char> symbol_buffer_;
};

STACKFRAME64 first_frame(const CONTEXT& context)
{
	STACKFRAME64 frame{};

	frame.AddrPC.Offset = context.Rip;
	frame.AddrPC.Mode = AddrModeFlat;
	frame.AddrStack.Offset = context.Rsp;
	frame.AddrStack.Mode = AddrModeFlat;
	frame.AddrFrame.Offset = context.Rbp;
	frame.AddrFrame.Mode = AddrModeFlat;

	return frame;
}

// Walks the stack from a copy of the context: visit(frame) for every frame,
// up to a frame without a return address. The walk changes its copy only.
template <typename F>
void walk_stack(const CONTEXT& faulting, F visit)
{
	CONTEXT context = faulting;
	STACKFRAME64 frame = first_frame(context);
	const HANDLE process = GetCurrentProcess(), thread = GetCurrentThread();

	while (FALSE != StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
			SymFunctionTableAccess64, SymGetModuleBase64, nullptr))
	{
		visit(frame);

		if (0 == frame.AddrReturn.Offset)
			break;
	}
}

crash_report_data gather_report(const EXCEPTION_POINTERS& info)
{
	crash_report_data data;
	const CONTEXT& context = *info.ContextRecord;
	const std::string path = orv_program_file_path();
	const std::string::size_type slash = path.find_last_of("\\/");
	const std::string search_path = std::string::npos == slash ? std::string() : path.substr(0, slash);

	data.code = info.ExceptionRecord->ExceptionCode;
	data.address = reinterpret_cast<uint64_t>(info.ExceptionRecord->ExceptionAddress);
	data.registers = registers_of(context);
	data.program_path = path;

	symbol_session symbols(GetCurrentProcess(), orv_utf8_to_wide(search_path));

	data.symbols_available = symbols.available();

	std::size_t count = 0;

	walk_stack(context, [&count](const STACKFRAME64&) { count++; });
	data.frames.reserve(count);

	walk_stack(context, [&](const STACKFRAME64& walked) {
		crash_frame frame;

		frame.pc = walked.AddrPC.Offset;
		symbols.describe(frame);
		data.frames.push_back(std::move(frame));
	});

	return data;
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS* info)
{
	if (worker_thread && nullptr != info && nullptr != info->ExceptionRecord && nullptr != info->ContextRecord)
	{
		for (const std::string& line : crash_report_lines(gather_report(*info)))
			orv_common_log(LOG_LEVEL_CRIT, "%s", line.c_str());
	}

	if (nullptr != previous_filter)
		return previous_filter(info);

	return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

unsigned orv_run_with_crash_report(orv_thread_entry_t entry, void* arg)
{
	std::call_once(filter_installed, []() { previous_filter = SetUnhandledExceptionFilter(crash_filter); });
	worker_thread = true;

	return entry(arg);
}
