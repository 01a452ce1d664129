// The crash report's Windows side against a fake of the debug-help library
// that holds to its rule that every function is single-threaded: reports of
// threads that crash together are written one after the other, and every
// frame names its module and offset.
#include "crash_report_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orvcommon.h"

namespace
{
// The fake library. Every entry point counts the threads inside it; a
// second thread inside at the same time breaks the library's rule.
std::atomic<int> inside{0};
std::atomic<bool> overlapped{false};
std::atomic<int> initialize_calls{0};
// When set, the first initialisation waits until a second report is under
// way: inside the library (an overlap) or waiting for its turn.
std::atomic<bool> hold_first_report{false};
// When set, the initialisation faults again: the report of the report.
std::atomic<bool> fault_inside_report{false};
std::atomic<int> nested_outcome{-1};
std::vector<uint64_t> walked_pcs;

const EXCEPTION_POINTERS* current_exception = nullptr;

class in_library
{
public:
	in_library()
	{
		if (0 != inside.fetch_add(1))
			overlapped = true;
	}
	~in_library() { inside.fetch_sub(1); }
};

DWORD WINAPI fake_get_options()
{
	in_library guard;
	return 0;
}

DWORD WINAPI fake_set_options(DWORD options)
{
	in_library guard;
	return options;
}

crash_debug_help fake_library();

BOOL WINAPI fake_initialize(HANDLE, PCWSTR, BOOL)
{
	in_library guard;

	if (fault_inside_report.exchange(false))
		nested_outcome = static_cast<int>(crash_report_write(*current_exception, fake_library()));

	if (0 == initialize_calls.fetch_add(1) && hold_first_report)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

		while (0 == crash_report_waiting() && 1 == inside && std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
	}

	return TRUE;
}

BOOL WINAPI fake_cleanup(HANDLE)
{
	in_library guard;
	return TRUE;
}

BOOL WINAPI fake_from_addr(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO)
{
	in_library guard;
	SetLastError(ERROR_MOD_NOT_FOUND);
	return FALSE;
}

BOOL WINAPI fake_line_from_addr(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64)
{
	in_library guard;
	SetLastError(ERROR_MOD_NOT_FOUND);
	return FALSE;
}

// Walks walked_pcs: the stack offset of the frame record, 0 at the start of
// each walk (the fake context has no stack pointer), is the fake's cursor.
BOOL WINAPI fake_stack_walk(DWORD, HANDLE, HANDLE, LPSTACKFRAME64 frame, PVOID, PREAD_PROCESS_MEMORY_ROUTINE64,
		PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64)
{
	in_library guard;
	const size_t index = static_cast<size_t>(frame->AddrStack.Offset);

	if (index >= walked_pcs.size())
		return FALSE;

	frame->AddrPC.Offset = walked_pcs[index];
	frame->AddrReturn.Offset = index + 1 < walked_pcs.size() ? walked_pcs[index + 1] : 0;
	frame->AddrStack.Offset = index + 1;
	return TRUE;
}

crash_debug_help fake_library()
{
	crash_debug_help dbghelp;

	dbghelp.get_options = fake_get_options;
	dbghelp.set_options = fake_set_options;
	dbghelp.initialize = fake_initialize;
	dbghelp.cleanup = fake_cleanup;
	dbghelp.from_addr = fake_from_addr;
	dbghelp.line_from_addr = fake_line_from_addr;
	dbghelp.stack_walk = fake_stack_walk;

	return dbghelp;
}

std::mutex logged_lock;
std::vector<std::string> logged;

void collect_line(int, const char* fmt, va_list args)
{
	char line[1024];

	vsnprintf(line, sizeof(line), fmt, args);

	std::lock_guard<std::mutex> hold(logged_lock);
	logged.emplace_back(line);
}

uint64_t address_of(const char* module, const char* function)
{
	return reinterpret_cast<uintptr_t>(GetProcAddress(GetModuleHandleA(module), function));
}

std::string module_path(HMODULE module)
{
	wchar_t path[MAX_PATH];
	const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);

	return orv_wide_to_utf8(std::wstring_view(path, length));
}

class crash_report_win32 : public testing::Test
{
protected:
	void SetUp() override
	{
		inside = 0;
		overlapped = false;
		initialize_calls = 0;
		hold_first_report = false;
		fault_inside_report = false;
		nested_outcome = -1;
		logged.clear();

		// A frame in the test program, one in the system's ntdll.dll, and one
		// at an address no module holds.
		program_pc = reinterpret_cast<uintptr_t>(&fake_stack_walk) + 4;
		ntdll_pc = address_of("ntdll.dll", "RtlCaptureContext") + 2;
		walked_pcs = {program_pc, ntdll_pc, 0x10};

		record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
		record.ExceptionAddress = reinterpret_cast<void*>(program_pc);
		context.Rip = program_pc;
		exception.ExceptionRecord = &record;
		exception.ContextRecord = &context;
		current_exception = &exception;
		orv_set_common_log_sink(collect_line);
	}

	void TearDown() override { orv_set_common_log_sink(nullptr); }

	uint64_t program_pc = 0, ntdll_pc = 0;
	EXCEPTION_RECORD record{};
	CONTEXT context{};
	EXCEPTION_POINTERS exception{};
};

TEST_F(crash_report_win32, every_frame_names_its_module_and_offset)
{
	const crash_report_data data = crash_report_gather(exception, fake_library());

	ASSERT_EQ(3u, data.frames.size());

	struct expected_frame
	{
		std::optional<std::string> module;
		uint64_t offset;
	};

	const expected_frame expected[] = {
			{module_path(nullptr), program_pc - reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))},
			{module_path(GetModuleHandleW(L"ntdll.dll")), ntdll_pc - reinterpret_cast<uintptr_t>(GetModuleHandleW(L"ntdll.dll"))},
			{std::nullopt, 0},
	};

	for (size_t i = 0; i < data.frames.size(); i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(walked_pcs[i], data.frames[i].pc);
		EXPECT_EQ(expected[i].module, data.frames[i].module);
		EXPECT_EQ(expected[i].offset, data.frames[i].module_offset);
		// The fake library knows no symbols.
		EXPECT_FALSE(data.frames[i].symbol.has_value());
	}

	EXPECT_EQ(crash_report_outcome::written, crash_report_write(exception, fake_library()));

	const std::vector<std::string> lines = crash_report_lines(data);

	EXPECT_EQ(lines, logged);
	ASSERT_EQ(31u, logged.size());
	EXPECT_EQ("=== Frames by module: ===", logged[26]);
	EXPECT_EQ(orv_format("3: %s+0x%llx", expected[0].module->c_str(), static_cast<unsigned long long>(expected[0].offset)),
			logged[27]);
	EXPECT_EQ("1: (unknown)", logged[29]);
}

TEST_F(crash_report_win32, threads_that_crash_together_report_one_after_the_other)
{
	hold_first_report = true;

	crash_report_outcome outcomes[2] = {crash_report_outcome::skipped_busy, crash_report_outcome::skipped_busy};
	std::thread first([&] { outcomes[0] = crash_report_write(exception, fake_library()); });

	// The second thread crashes while the first is inside the library.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);

	while (0 == initialize_calls && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();

	ASSERT_EQ(1, initialize_calls.load());

	std::thread second([&] { outcomes[1] = crash_report_write(exception, fake_library()); });

	first.join();
	second.join();

	EXPECT_FALSE(overlapped) << "two threads were inside the debug-help library at once";
	EXPECT_EQ(crash_report_outcome::written, outcomes[0]);
	EXPECT_EQ(crash_report_outcome::written, outcomes[1]);
	EXPECT_EQ(0, crash_report_waiting());

	// Two whole reports, the first before the second.
	ASSERT_EQ(62u, logged.size());

	for (size_t report : {0u, 31u})
	{
		EXPECT_EQ(0u, logged[report].find("Unhandled exception c0000005 detected at ")) << report;
		EXPECT_EQ("================================", logged[report + 30]) << report;
	}
}

TEST_F(crash_report_win32, a_fault_inside_the_report_writes_no_second_report)
{
	fault_inside_report = true;

	EXPECT_EQ(crash_report_outcome::written, crash_report_write(exception, fake_library()));
	EXPECT_EQ(static_cast<int>(crash_report_outcome::skipped_own_fault), nested_outcome.load());
	EXPECT_EQ(31u, logged.size());
	EXPECT_EQ(0, crash_report_waiting());
}
}  // namespace
