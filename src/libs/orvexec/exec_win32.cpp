// Windows: commands run through the system's cmd.exe. A captured command's
// process is created suspended, put in a job object and only then resumed, so
// that everything it starts belongs to the job and dies with it.
#include "orvexec.h"

#include "exec_job.h"
#include "exec_platform.h"
#include "exec_startup_win32.h"
#include "orvlog.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace
{
struct handle_closer
{
	void operator()(HANDLE handle) const
	{
		if (nullptr != handle && INVALID_HANDLE_VALUE != handle)
			CloseHandle(handle);
	}
};

using unique_handle = std::unique_ptr<void, handle_closer>;

// The interpreter is started by its full path in the system directory, never
// through the search path, which the working directory and PATH could change.
// GetSystemDirectoryW gives the length without the NUL, the size it needs
// when the buffer is too small (the last error then says nothing: it is set
// here), and 0 on failure with the last error set.
std::wstring interpreter_path()
{
	wchar_t dir[MAX_PATH];
	UINT len = GetSystemDirectoryW(dir, MAX_PATH);

	if (0 == len)
		return std::wstring();

	if (MAX_PATH <= len)
	{
		SetLastError(ERROR_INSUFFICIENT_BUFFER);
		return std::wstring();
	}

	return std::wstring(dir, len) + L"\\cmd.exe";
}

// Serialises process creation in the rare case that the explicit list of
// inherited handles cannot be set up: then the child's pipe end is
// inheritable only while this lock is held, so that no other command started
// meanwhile can receive it.
std::mutex& fallback_creation_lock()
{
	static std::mutex lock;
	return lock;
}

// The list of handles that the child inherits: its pipe end and, when the
// agent has an inheritable one, its standard input.
class inherit_list
{
public:
	inherit_list(HANDLE write_end, HANDLE std_input)
	{
		handles_.push_back(write_end);

		if (listable(std_input) && std_input != write_end)
			handles_.push_back(std_input);

		SIZE_T size = 0;

		// Asked with no list, the call fails (ERROR_INSUFFICIENT_BUFFER) and
		// gives the size in bytes the list needs.
		InitializeProcThreadAttributeList(nullptr, 1, 0, &size);

		if (0 == size)
			return;

		buffer_.resize(size);
		auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());

		if (0 == InitializeProcThreadAttributeList(list, 1, 0, &size))
			return;

		initialised_ = true;

		if (0 == UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
					handles_.size() * sizeof(HANDLE), nullptr, nullptr))
		{
			return;
		}

		list_ = list;
	}

	~inherit_list()
	{
		if (initialised_)
			DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
	}

	inherit_list(const inherit_list&) = delete;
	inherit_list& operator=(const inherit_list&) = delete;

	// Null when the system could not set up the list.
	LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
	// Only real inheritable handles may be listed. Console handles of older
	// systems (low two bits set, character device) are not kernel handles and
	// would make process creation fail; the child reaches the console anyway.
	static bool listable(HANDLE handle)
	{
		DWORD flags = 0;

		if (nullptr == handle || INVALID_HANDLE_VALUE == handle ||
				0 == GetHandleInformation(handle, &flags) || 0 == (flags & HANDLE_FLAG_INHERIT))
		{
			return false;
		}

		return 3 != (reinterpret_cast<uintptr_t>(handle) & 3) || FILE_TYPE_CHAR != GetFileType(handle);
	}

	std::vector<HANDLE> handles_;
	std::vector<unsigned char> buffer_;
	bool initialised_ = false;
	LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};
}  // namespace

namespace
{
// The job the agent itself runs in, if any: a service manager, a scheduler or
// a remote shell may start the agent inside one.
exec_job_facts current_job_facts()
{
	exec_job_facts facts;
	BOOL in_job = FALSE;

	// With a null job, IsProcessInJob tells whether the process is in any
	// job; it gives 0 on failure, which counts as in none.
	if (0 == IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || FALSE == in_job)
		return facts;

	facts.in_job = true;

	// A null job handle queries the job of the calling process. When the
	// query fails nothing is known to be allowed.
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};

	if (0 != QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof(info), nullptr))
	{
		facts.breakaway_ok = 0 != (info.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK);
		facts.silent_breakaway_ok =
				0 != (info.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK);
	}

	return facts;
}
}  // namespace

HANDLE exec_child_std_input(HANDLE agent_input)
{
	// With STARTF_USESTDHANDLES every handle passed must be one the child
	// inherits: a handle that is not inheritable would be a meaningless
	// value in the child, so the child gets none instead.
	DWORD flags = 0;

	if (nullptr == agent_input || INVALID_HANDLE_VALUE == agent_input ||
			0 == GetHandleInformation(agent_input, &flags) || 0 == (flags & HANDLE_FLAG_INHERIT))
	{
		return nullptr;
	}

	return agent_input;
}

STARTUPINFOW exec_detached_startup_info()
{
	// A clean record: the agent's own start-up information may carry
	// STARTF_USESTDHANDLES with its standard handles, which require a
	// process created with inheritance, and the detached command is created
	// without. The child then gets the defaults: the console, if any.
	STARTUPINFOW si{};

	si.cb = sizeof(si);

	return si;
}

struct exec_child::state
{
	unique_handle read_end;
	unique_handle job;
	// False when the system refused the command a job of its own: the
	// command's process is then killed by itself at the end.
	bool own_job = false;
	unique_handle process;
	unique_handle thread;
	std::string command_line;
};

exec_child::exec_child() : state_(std::make_unique<state>()) {}

exec_child::~exec_child()
{
	finish();
}

std::string orv_execute_command_line(const char* command)
{
	return orv_format("cmd /C \"%s\"", command);
}

int exec_child::start(const char* command, const std::string& command_line, std::string& error)
{
	(void)command;
	state_->command_line = command_line;

	// Neither end is inheritable: the child's end is handed over explicitly
	// below, so that a command started by another thread at the same moment
	// cannot receive this command's pipe (it would hold the pipe open, and
	// this command would not see the end of its output until that one exits).
	SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
	HANDLE read_handle, write_handle;

	// CreatePipe gives 0 on failure, with the last error set.
	if (0 == CreatePipe(&read_handle, &write_handle, &sa, 0))
	{
		error = orv_format("unable to create a pipe: %s", orv_system_error_text(GetLastError()));
		return FAIL;
	}

	state_->read_end.reset(read_handle);
	unique_handle write_end(write_handle);

	// CreateJobObjectW gives NULL on failure.
	state_->job.reset(CreateJobObjectW(nullptr, nullptr));

	if (nullptr == state_->job)
	{
		error = orv_format("unable to create a job: %s", orv_system_error_text(GetLastError()));
		return FAIL;
	}

	std::wstring application = interpreter_path();
	std::wstring wide_command_line = orv_utf8_to_wide(command_line);

	if (application.empty() || wide_command_line.empty())
	{
		DWORD code = application.empty() ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION;

		error = orv_format("unable to create process [%s]: %s", command_line.c_str(), orv_system_error_text(code));
		return FAIL;
	}

	// GetStdHandle gives INVALID_HANDLE_VALUE on failure and NULL when there is none (a service in session 0).
	HANDLE std_input = exec_child_std_input(GetStdHandle(STD_INPUT_HANDLE));
	inherit_list inherit(write_end.get(), std_input);
	std::unique_lock<std::mutex> fallback;

	if (nullptr == inherit.get())
	{
		orv_log(LOG_LEVEL_DEBUG, "cannot hand over an explicit handle list, creating processes one at a time");
		fallback = std::unique_lock<std::mutex>(fallback_creation_lock());
	}

	STARTUPINFOEXW si{};
	si.StartupInfo.cb = nullptr != inherit.get() ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
	si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	si.StartupInfo.hStdInput = std_input;
	si.StartupInfo.hStdOutput = write_end.get();
	si.StartupInfo.hStdError = write_end.get();
	si.lpAttributeList = inherit.get();

	PROCESS_INFORMATION pi{};
	DWORD create_error = ERROR_SUCCESS;
	DWORD assign_error = ERROR_SUCCESS;
	state& st = *state_;

	class steps : public exec_job_steps
	{
	public:
		steps(const std::function<bool(bool)>& create, const std::function<bool()>& assign)
				: create_(create), assign_(assign) {}

		exec_job_facts facts() override { return current_job_facts(); }
		bool create(bool breakaway) override { return create_(breakaway); }
		bool assign() override { return assign_(); }

	private:
		const std::function<bool(bool)>& create_;
		const std::function<bool()>& assign_;
	};

	const std::function<bool(bool)> create = [&](bool breakaway)
	{
		// The breakaway flag takes the child out of the agent's job, which
		// the job allows; without it the child starts in that job.
		DWORD flags = CREATE_SUSPENDED | (nullptr != inherit.get() ? EXTENDED_STARTUPINFO_PRESENT : 0) |
				(breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0);
		BOOL created = FALSE;

		// Only the child's end becomes inheritable, only for the creation;
		// STARTF_USESTDHANDLES needs inheritance on.
		if (0 != SetHandleInformation(write_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
		{
			created = CreateProcessW(application.c_str(), wide_command_line.data(), nullptr, nullptr, TRUE, flags,
					nullptr, nullptr, &si.StartupInfo, &pi);
		}

		create_error = GetLastError();

		// The pipe reports its end when the last process holding the write
		// end exits.
		write_end.reset();

		if (fallback.owns_lock())
			fallback.unlock();

		if (0 == created)
			return false;

		st.process.reset(pi.hProcess);
		st.thread.reset(pi.hThread);
		return true;
	};

	const std::function<bool()> assign = [&]()
	{
		// Windows 7 refuses a process that is in a job already (access
		// denied); later systems nest the jobs.
		if (0 != AssignProcessToJobObject(st.job.get(), pi.hProcess))
			return true;

		assign_error = GetLastError();
		return false;
	};

	steps job_steps(create, assign);

	switch (exec_start_in_job(job_steps))
	{
		case exec_job_start::create_failed:
			error = orv_format("unable to create process [%s]: %s", command_line.c_str(),
					orv_system_error_text(create_error));
			return FAIL;
		case exec_job_start::assign_failed:
			error = orv_format("unable to assign process [%s] to a job: %s", command_line.c_str(),
					orv_system_error_text(assign_error));

			if (0 == TerminateProcess(pi.hProcess, 0))
			{
				orv_log(LOG_LEVEL_ERR, "failed to terminate [%s]: %s", command_line.c_str(),
						orv_system_error_text(GetLastError()));
			}

			// Terminated already: finish() has nothing left to kill.
			st.process.reset();
			st.thread.reset();
			return FAIL;
		case exec_job_start::without_job:
			orv_log(LOG_LEVEL_DEBUG, "cannot put [%s] in a job of its own (%s), running it without one",
					command_line.c_str(), orv_system_error_text(assign_error));
			st.job.reset();
			st.own_job = false;
			break;
		case exec_job_start::own_job:
			st.own_job = true;
			break;
	}

	if (static_cast<DWORD>(-1) == ResumeThread(pi.hThread))
	{
		error = orv_format("unable to resume process [%s]: %s", command_line.c_str(),
				orv_system_error_text(GetLastError()));
		return FAIL;
	}

	return SUCCEED;
}

int exec_child::peek(size_t& available)
{
	DWORD waiting = 0;

	if (nullptr == state_->read_end ||
			0 == PeekNamedPipe(state_->read_end.get(), nullptr, 0, nullptr, &waiting, nullptr))
	{
		return FAIL;
	}

	available = waiting;
	return SUCCEED;
}

void exec_child::idle(unsigned ms)
{
	// An anonymous pipe cannot be waited on: sleep.
	Sleep(ms);
}

int exec_child::read(char* buf, size_t size, size_t& got, std::string& error)
{
	DWORD n = 0;

	if (0 == ReadFile(state_->read_end.get(), buf, static_cast<DWORD>(size), &n, nullptr))
	{
		error = orv_system_error_text(GetLastError());
		return FAIL;
	}

	got = n;
	return SUCCEED;
}

int exec_child::wait_exit(unsigned ms)
{
	switch (WaitForSingleObject(state_->process.get(), ms))
	{
		case WAIT_OBJECT_0:
			return SUCCEED;
		case WAIT_TIMEOUT:
			return TIMEOUT_ERROR;
		default:
			return FAIL;
	}
}

void exec_child::finish()
{
	// Without a job of its own only the command's own process can be killed;
	// what it started in the background lives on.
	if (!state_->own_job && nullptr != state_->process &&
			WAIT_TIMEOUT == WaitForSingleObject(state_->process.get(), 0) &&
			0 == TerminateProcess(state_->process.get(), 0))
	{
		orv_log(LOG_LEVEL_ERR, "failed to terminate [%s]: %s", state_->command_line.c_str(),
				orv_system_error_text(GetLastError()));
	}

	state_->process.reset();
	state_->thread.reset();

	// Kills every process still in the job: the command and anything it
	// started, also in the background.
	if (nullptr != state_->job)
	{
		if (0 == TerminateJobObject(state_->job.get(), 0))
		{
			orv_log(LOG_LEVEL_ERR, "failed to terminate job [%s]: %s", state_->command_line.c_str(),
					orv_system_error_text(GetLastError()));
		}

		state_->job.reset();
	}

	state_->read_end.reset();
}

int exec_start_detached(const char* command, const std::string& command_line)
{
	(void)command;

	std::wstring application = interpreter_path();
	std::wstring wide_command_line = orv_utf8_to_wide(command_line);
	STARTUPINFOW si = exec_detached_startup_info();
	PROCESS_INFORMATION pi{};

	if (application.empty() || wide_command_line.empty() ||
			0 == CreateProcessW(application.c_str(), wide_command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
					nullptr, &si, &pi))
	{
		DWORD code = application.empty() || !wide_command_line.empty() ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION;

		orv_log(LOG_LEVEL_WARNING, "failed to create process for [%s]: %s", command_line.c_str(),
				orv_system_error_text(code));
		return FAIL;
	}

	CloseHandle(pi.hProcess);
	CloseHandle(pi.hThread);

	return SUCCEED;
}
