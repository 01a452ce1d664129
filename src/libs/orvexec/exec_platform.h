// Private to orvexec: one started command as the platform sees it, so that the
// capture loop (time limit, size limit, polling) is the same on both builds.
#ifndef ORV_EXEC_PLATFORM_H
#define ORV_EXEC_PLATFORM_H

#include <cstddef>
#include <memory>
#include <string>

class exec_child
{
public:
	exec_child();
	// Kills whatever is left of the command (finish()).
	~exec_child();
	exec_child(const exec_child&) = delete;
	exec_child& operator=(const exec_child&) = delete;

	// Starts the interpreter with command; its standard output and standard
	// error both go to a pipe that only this call's child receives, and the
	// child and everything it starts are tied together so that finish() can
	// kill them all. command_line is the text that messages show. FAIL with
	// the reason in error.
	int start(const char* command, const std::string& command_line, std::string& error);

	// SUCCEED with the number of bytes waiting in the pipe, FAIL once the
	// output has ended (every process holding the write end has exited) or
	// cannot be examined.
	int peek(size_t& available);

	// Waits up to ms milliseconds for more output (or simply sleeps).
	void idle(unsigned ms);

	// Reads at most size bytes (some are known to be waiting). FAIL with the
	// system's error text in error.
	int read(char* buf, size_t size, size_t& got, std::string& error);

	// SUCCEED when the interpreter's process has ended within ms
	// milliseconds, TIMEOUT_ERROR when it is still running, FAIL when that
	// cannot be told.
	int wait_exit(unsigned ms);

	// Kills the command and every process it started, closes everything.
	// Later calls do nothing.
	void finish();

private:
	struct state;
	std::unique_ptr<state> state_;
};

// Starts command detached from the caller; SUCCEED when the process could be
// created (failures are logged).
int exec_start_detached(const char* command, const std::string& command_line);

#endif
