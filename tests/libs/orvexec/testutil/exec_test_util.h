// Test support for command execution: the test program doubles as a helper
// child (sleeping, waiting for a file, printing bytes) so that the same tests
// run natively and under Wine, plus scratch directories and process checks.
#ifndef ORVEXEC_TEST_UTIL_H
#define ORVEXEC_TEST_UTIL_H

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace exec_test
{
constexpr const char* helper_flag = "--orvexec-helper";

// The helper modes, run instead of the tests when the first argument is
// helper_flag:
//   sleep <seconds> <pid file>  writes "<pid> <process group>" to the file, sleeps
//   wait-file <path> <seconds>  returns 0 once path exists, 1 after the time
//   print <bytes>               writes that many 'x' bytes to standard output
int run_helper(int argc, char** argv);

// The command text that starts the helper with the given arguments (each
// already quoted with quote() where needed).
std::string helper_command(const std::string& args);

// Quotes a path for the command interpreter.
std::string quote(const std::string& path);

// A command line that starts background without waiting for it, then runs
// foreground.
std::string background_then(const std::string& background, const std::string& foreground);

// A fresh directory removed with its contents at the end of the scope.
class scratch_dir
{
public:
	scratch_dir();
	~scratch_dir();
	scratch_dir(const scratch_dir&) = delete;
	scratch_dir& operator=(const scratch_dir&) = delete;
	std::string file(const char* name) const;

private:
	std::filesystem::path path_;
};

// Waits until the file exists; false when the deadline passes first.
bool wait_for_file(const std::string& path, std::chrono::milliseconds limit);

// Reads "<pid> <group>" written by the sleep helper; false if unreadable.
bool read_pid_file(const std::string& path, unsigned long& pid, unsigned long& group);

// Text with every carriage return removed (Windows programs end lines with CR LF).
std::string without_cr(std::string text);

// ---- per platform (testutil/process_*.cpp)

// The full path of the running test program.
std::string own_path();
// The calling process's identifier and its process group (0 where groups do
// not exist).
unsigned long own_pid();
unsigned long own_group();
// Waits until the process has ended (a zombie counts as ended); false when it
// still runs at the deadline.
bool wait_process_gone(unsigned long pid, std::chrono::milliseconds limit);
// Waits until no running process belongs to the group (always true where
// groups do not exist).
bool wait_group_gone(unsigned long group, std::chrono::milliseconds limit);
// True while the process runs.
bool process_running(unsigned long pid);
// Kills a process that a test started.
void kill_process(unsigned long pid);
// Sleeps (only for the helper child, never to synchronise a test).
void helper_sleep(unsigned seconds);
// Makes standard output binary (Windows text mode would add CRs).
void binary_stdout();
}  // namespace exec_test

#endif
