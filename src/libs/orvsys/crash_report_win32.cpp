// The crash report of the Windows build: an unhandled-exception filter that,
// for an exception raised in a worker thread, logs the exception, the
// registers and a backtrace walked with the debug-help library, and then lets
// the exception go on to end the process.
#include "orvsys.h"

#include "crash_report_win32.h"
#include "module_path_win32.h"
#include "orv_win32_functions.h"
#include "orvcommon.h"
#include "common_log.h"

#include <cstring>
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

// One report at a time. A slim lock and a condition variable need no
// creation and no memory: both are initialised statically, so taking them
// on the crash path allocates nothing and cannot fail.
SRWLOCK report_lock = SRWLOCK_INIT;
CONDITION_VARIABLE report_done = CONDITION_VARIABLE_INIT;
// Under report_lock: the thread writing a report (0: none), and how many
// wait for it.
DWORD report_owner = 0;
int report_waiters = 0;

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
	symbol_session(HANDLE process, const std::wstring& search_path, const crash_debug_help& dbghelp)
		: process_(process), dbghelp_(dbghelp)
	{
		if (nullptr == dbghelp_.from_addr && nullptr == dbghelp_.line_from_addr)
			return;

		dbghelp_.set_options(dbghelp_.get_options() | SYMOPT_LOAD_LINES);

		// Invading the process loads the symbols of every module already
		// loaded, the program's own included.
		if (FALSE == dbghelp_.initialize(process_, search_path.c_str(), TRUE))
			return;

		initialised_ = true;
		symbol_buffer_.resize(sizeof(SYMBOL_INFO) + max_symbol_name * sizeof(CHAR));
	}

	~symbol_session()
	{
		if (initialised_)
			dbghelp_.cleanup(process_);
	}

	symbol_session(const symbol_session&) = delete;
	symbol_session& operator=(const symbol_session&) = delete;

	bool available() const { return initialised_; }

	void describe(crash_frame& frame)
	{
		if (!initialised_)
			return;

		if (nullptr != dbghelp_.from_addr)
		{
			auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbol_buffer_.data());
			DWORD64 displacement = 0;

			// The record's size field is that of the fixed part; the name
			// may take MaxNameLen characters beyond it.
			*symbol = SYMBOL_INFO{};
			symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
			symbol->MaxNameLen = max_symbol_name;

			if (FALSE != dbghelp_.from_addr(process_, frame.pc, &displacement, symbol))
			{
				frame.symbol = std::string(symbol->Name, strnlen(symbol->Name, max_symbol_name));
				frame.displacement = displacement;
			}
		}

		if (nullptr != dbghelp_.line_from_addr)
		{
			IMAGEHLP_LINE64 line{};
			DWORD displacement = 0;

			line.SizeOfStruct = sizeof(line);

			if (FALSE != dbghelp_.line_from_addr(process_, frame.pc, &displacement, &line) &&
					nullptr != line.FileName)
			{
				frame.file = line.FileName;
				frame.line = line.LineNumber;
			}
		}
	}

private:
	HANDLE process_;
	const crash_debug_help& dbghelp_;
	bool initialised_ = false;
	std::vector<char> symbol_buffer_;
};

// The module that holds a frame's address, from the loader rather than from
// the debug-help library, so that every frame gets one even where that
// library knows no symbols of the module.
void find_module(crash_frame& frame)
{
	HMODULE module = nullptr;

	// By address, and without taking a reference: the module stays as
	// loaded, and no handle has to be released afterwards.
	if (0 == GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
			reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(frame.pc)), &module) || nullptr == module)
	{
		return;
	}

	// A module's handle is its base address in the process.
	const uint64_t base = reinterpret_cast<uintptr_t>(module);
	std::string path = orv_module_path(module);

	if (path.empty())
		return;

	frame.module = std::move(path);
	frame.module_offset = frame.pc - base;
}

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
void walk_stack(const CONTEXT& faulting, const crash_debug_help& dbghelp, F visit)
{
	CONTEXT context = faulting;
	STACKFRAME64 frame = first_frame(context);
	const HANDLE process = GetCurrentProcess(), thread = GetCurrentThread();

	while (FALSE != dbghelp.stack_walk(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
			dbghelp.function_table_access, dbghelp.module_base, nullptr))
	{
		visit(frame);

		if (0 == frame.AddrReturn.Offset)
			break;
	}
}

// Takes the report's turn: written when the turn is the caller's; skipped
// when the caller is already writing a report (it faulted inside it) or
// another thread's report did not end within the wait. The wait is bounded
// so that a report that hangs (its thread stuck in the loader, say) cannot
// keep the crashing process alive for ever.
crash_report_outcome take_turn()
{
	const DWORD self = GetCurrentThreadId();
	const ULONGLONG deadline = GetTickCount64() + crash_report_wait_ms;
	crash_report_outcome outcome = crash_report_outcome::written;

	AcquireSRWLockExclusive(&report_lock);

	if (self == report_owner)
		outcome = crash_report_outcome::skipped_own_fault;

	report_waiters++;

	while (crash_report_outcome::written == outcome && 0 != report_owner)
	{
		const ULONGLONG now = GetTickCount64();

		// The wait may end early, without a wake-up: the owner is checked
		// again each time, against the one deadline.
		if (now >= deadline ||
				(FALSE == SleepConditionVariableSRW(&report_done, &report_lock, static_cast<DWORD>(deadline - now), 0) &&
						ERROR_TIMEOUT == GetLastError() && 0 != report_owner))
		{
			outcome = crash_report_outcome::skipped_busy;
		}
	}

	report_waiters--;

	if (crash_report_outcome::written == outcome)
		report_owner = self;

	ReleaseSRWLockExclusive(&report_lock);

	return outcome;
}

void end_turn()
{
	AcquireSRWLockExclusive(&report_lock);
	report_owner = 0;
	ReleaseSRWLockExclusive(&report_lock);
	WakeAllConditionVariable(&report_done);
}

LONG WINAPI crash_filter(EXCEPTION_POINTERS* info)
{
	if (worker_thread && nullptr != info && nullptr != info->ExceptionRecord && nullptr != info->ContextRecord)
		crash_report_write(*info, crash_debug_help_of_system());

	if (nullptr != previous_filter)
		return previous_filter(info);

	return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

crash_debug_help crash_debug_help_of_system()
{
	crash_debug_help dbghelp;

	dbghelp.get_options = SymGetOptions;
	dbghelp.set_options = SymSetOptions;
	dbghelp.initialize = SymInitializeW;
	dbghelp.cleanup = SymCleanup;
	dbghelp.from_addr = orv_win32().SymFromAddr;
	dbghelp.line_from_addr = orv_win32().SymGetLineFromAddr64;
	dbghelp.stack_walk = StackWalk64;
	dbghelp.function_table_access = SymFunctionTableAccess64;
	dbghelp.module_base = SymGetModuleBase64;

	return dbghelp;
}

crash_report_data crash_report_gather(const EXCEPTION_POINTERS& info, const crash_debug_help& dbghelp)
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

	symbol_session symbols(GetCurrentProcess(), orv_utf8_to_wide(search_path), dbghelp);

	data.symbols_available = symbols.available();

	std::size_t count = 0;

	walk_stack(context, dbghelp, [&count](const STACKFRAME64&) { count++; });
	data.frames.reserve(count);

	walk_stack(context, dbghelp, [&](const STACKFRAME64& walked) {
		crash_frame frame;

		frame.pc = walked.AddrPC.Offset;
		symbols.describe(frame);
		find_module(frame);
		data.frames.push_back(std::move(frame));
	});

	return data;
}

crash_report_outcome crash_report_write(const EXCEPTION_POINTERS& info, const crash_debug_help& dbghelp)
{
	// Every debug-help function is single-threaded: calls from two threads
	// at once corrupt the library's state. A second crashing thread waits
	// for the first report rather than skipping its own: a skipped report
	// would let that thread's exception end the process at once, in the
	// middle of the first report, and the log would keep neither whole.
	const crash_report_outcome outcome = take_turn();

	if (crash_report_outcome::written != outcome)
		return outcome;

	for (const std::string& line : crash_report_lines(crash_report_gather(info, dbghelp)))
		orv_common_log(LOG_LEVEL_CRIT, "%s", line.c_str());

	end_turn();

	return outcome;
}

int crash_report_waiting()
{
	AcquireSRWLockShared(&report_lock);

	const int waiters = report_waiters;

	ReleaseSRWLockShared(&report_lock);

	return waiters;
}

unsigned orv_run_with_crash_report(orv_thread_entry_t entry, void* arg)
{
	std::call_once(filter_installed, []() { previous_filter = SetUnhandledExceptionFilter(crash_filter); });
	worker_thread = true;

	return entry(arg);
}
