// Process snapshots and counters from the system.
#include "../win32_sources.h"

#include "orv_win32_functions.h"
#include "orvcommon.h"

#include <tlhelp32.h>

#include <memory>

namespace
{

struct handle_closer
{
	void operator()(HANDLE h) const { CloseHandle(h); }
};
using unique_handle = std::unique_ptr<void, handle_closer>;

uint64_t ticks(const FILETIME& t)
{
	return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The GUI-object count of one process handle. The system answers only for a
// process of the caller's own session (a service in session 0 gets a failure
// for every process of a desktop session); it returns 0 both for a process
// without GUI objects and on failure, setting the thread's last error only in
// the second case, so the error is cleared before each call and read after.
class gui_resources : public orv_gui_resources_api
{
public:
	gui_resources(DWORD(WINAPI* get)(HANDLE, DWORD), HANDLE process) : get_(get), process_(process) {}

	void clear_last_error() override { SetLastError(ERROR_SUCCESS); }
	uint32_t count(bool user_objects) override
	{
		return get_(process_, user_objects ? GR_USEROBJECTS : GR_GDIOBJECTS);
	}
	uint32_t last_error() override { return GetLastError(); }

private:
	DWORD(WINAPI* get_)(HANDLE, DWORD);
	HANDLE process_;
};

// Account names are looked up in buffers of this many characters.
constexpr DWORD ACCOUNT_CHARS = 256;

class win32_process : public orv_process
{
public:
	explicit win32_process(HANDLE h) : handle_(h) {}

	int user(std::string& account) override
	{
		HANDLE token = nullptr;

		if (0 == OpenProcessToken(handle_.get(), TOKEN_QUERY, &token))
			return FAIL;

		const unique_handle token_owner(token);
		DWORD size = 0;

		GetTokenInformation(token, TokenUser, nullptr, 0, &size);
		if (0 == size)
			return FAIL;

		std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);

		if (0 == GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
			return FAIL;

		wchar_t name[ACCOUNT_CHARS], domain[ACCOUNT_CHARS];
		DWORD name_size = ACCOUNT_CHARS, domain_size = ACCOUNT_CHARS;
		SID_NAME_USE use;

		if (0 == LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, name,
					 &name_size, domain, &domain_size, &use))
		{
			return FAIL;
		}

		account = orv_wide_to_utf8(name);
		return SUCCEED;
	}

	int memory(orv_process_memory& memory) override
	{
		PROCESS_MEMORY_COUNTERS counters{};

		if (0 == GetProcessMemoryInfo(handle_.get(), &counters, sizeof(counters)))
			return FAIL;

		memory = {counters.PagefileUsage, counters.WorkingSetSize, counters.PageFaultCount};
		return SUCCEED;
	}

	int times(orv_process_times& times) override
	{
		FILETIME created, ended, kernel, user;

		if (0 == GetProcessTimes(handle_.get(), &created, &ended, &kernel, &user))
			return FAIL;

		times = {ticks(kernel), ticks(user)};
		return SUCCEED;
	}

	int gui_objects(uint64_t& gdi, uint64_t& user) override
	{
		const auto get = orv_win32().GetGuiResources;

		if (nullptr == get)
			return FAIL;

		gui_resources api(get, handle_.get());
		return orv_read_gui_objects(api, gdi, user);
	}

	int io(orv_process_io& io) override
	{
		const auto get = orv_win32().GetProcessIoCounters;
		IO_COUNTERS counters{};

		if (nullptr == get || 0 == get(handle_.get(), &counters))
			return FAIL;

		io = {counters.ReadTransferCount, counters.WriteTransferCount, counters.OtherTransferCount,
				counters.ReadOperationCount, counters.WriteOperationCount, counters.OtherOperationCount};
		return SUCCEED;
	}

private:
	unique_handle handle_;
};

class win32_processes : public orv_process_source
{
public:
	int snapshot(std::vector<orv_process_entry>& entries) override
	{
		const HANDLE h = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);

		if (INVALID_HANDLE_VALUE == h)
			return FAIL;

		const unique_handle snapshot(h);
		PROCESSENTRY32W entry{};
		entry.dwSize = sizeof(entry);

		for (BOOL more = Process32FirstW(h, &entry); 0 != more; more = Process32NextW(h, &entry))
		{
			// The whole name, however long its UTF-8 form.
			const std::wstring_view name(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
			entries.push_back({entry.th32ProcessID, orv_wide_to_utf8(name)});
		}

		return SUCCEED;
	}

	std::unique_ptr<orv_process> open(uint32_t pid) override
	{
		orv_windows_version version;
		DWORD access = PROCESS_QUERY_LIMITED_INFORMATION;

		if (SUCCEED == orv_win32_system_source().windows_version(version) && version.major < 6)
			access = PROCESS_QUERY_INFORMATION;

		const HANDLE h = OpenProcess(access, FALSE, pid);

		if (nullptr == h)
			return nullptr;

		return std::make_unique<win32_process>(h);
	}
};

}  // namespace

orv_process_source& orv_win32_process_source()
{
	static win32_processes source;
	return source;
}
