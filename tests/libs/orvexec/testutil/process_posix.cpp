// Native process checks of the command-execution tests, from /proc.
#include "exec_test_util.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace exec_test
{
namespace
{
struct proc_stat
{
	char state = '?';
	unsigned long group = 0;
};

// Fields of /proc/<pid>/stat after the command name: state, parent, group.
bool read_stat(const std::string& pid, proc_stat& st)
{
	// A process that has ended and been reaped has no such file, so the read fails and callers
	// take it as not running.
	std::ifstream in("/proc/" + pid + "/stat");
	std::string text;

	if (!std::getline(in, text))
		return false;

	// The command name stands in parentheses and may itself hold spaces or parentheses, so parsing
	// starts after the last one. From "12 (a) b) S 1 12" this reads state S, parent 1 and group
	// 12.
	size_t paren = text.rfind(')');
	if (std::string::npos == paren)
		return false;

	std::istringstream rest(text.substr(paren + 1));
	unsigned long parent;
	return static_cast<bool>(rest >> st.state >> parent >> st.group);
}

bool running_state(const proc_stat& st)
{
	// A killed child stays in state Z until its parent reaps it, yet it no longer executes
	// anything.
	return 'Z' != st.state && 'X' != st.state;
}

bool group_running(unsigned long group)
{
	DIR* dir = opendir("/proc");
	bool found = false;

	// Without a process list nothing proves the group gone, so it is reported as running and the
	// wait ends in false at its deadline.
	if (nullptr == dir)
		return true;

	while (dirent* entry = readdir(dir))
	{
		const std::string name = entry->d_name;
		// Only the all-digit names in /proc are processes.
		if (name.empty() || std::string::npos != name.find_first_not_of("0123456789"))
			continue;

		proc_stat st;
		// A process may end between the listing and this read; read_stat then fails and the entry
		// is skipped.
		if (read_stat(name, st) && st.group == group && running_state(st))
		{
			found = true;
			break;
		}
	}

	closedir(dir);
	return found;
}

template <typename Pred>
bool wait_until(Pred done, std::chrono::milliseconds limit)
{
	const auto deadline = std::chrono::steady_clock::now() + limit;

	while (!done())
	{
		// The condition has just been tested, so a zero limit still gets one check.
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}

	return true;
}
}  // namespace

std::string own_path()
{
	char buf[4096];
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	// readlink adds no terminator, so the string is built from the returned length; failure gives
	// an empty string.
	return 0 < n ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

unsigned long own_pid()
{
	return static_cast<unsigned long>(getpid());
}

unsigned long own_group()
{
	return static_cast<unsigned long>(getpgrp());
}

bool process_running(unsigned long pid)
{
	proc_stat st;
	return read_stat(std::to_string(pid), st) && running_state(st);
}

bool wait_process_gone(unsigned long pid, std::chrono::milliseconds limit)
{
	return wait_until([pid] { return !process_running(pid); }, limit);
}

bool wait_group_gone(unsigned long group, std::chrono::milliseconds limit)
{
	return wait_until([group] { return !group_running(group); }, limit);
}

void kill_process(unsigned long pid)
{
	// Signalling pid 0 would hit the caller's own process group, and pid 1 is the init process.
	if (1 < pid)
		kill(static_cast<pid_t>(pid), SIGKILL);
}

void helper_sleep(unsigned seconds)
{
	sleep(seconds);
}

void binary_stdout() {}

std::string quote(const std::string& path)
{
	return "'" + path + "'";
}

std::string background_then(const std::string& background, const std::string& foreground)
{
	return background + " & " + foreground;
}
}  // namespace exec_test
