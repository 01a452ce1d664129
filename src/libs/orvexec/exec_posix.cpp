// Native build: commands run as /bin/sh -c in a process group of their own,
// which stands in for the Windows job object: at the end of a captured
// command the whole group is killed, background children included.
#include "orvexec.h"

#include "exec_platform.h"
#include "orvlog.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr const char* shell_path = "/bin/sh";

// Closes a descriptor when its owner goes.
class unique_fd
{
public:
	explicit unique_fd(int fd = -1) : fd_(fd) {}
	~unique_fd() { reset(); }
	unique_fd(const unique_fd&) = delete;
	unique_fd& operator=(const unique_fd&) = delete;
	int get() const { return fd_; }
	void reset(int fd = -1)
	{
		if (-1 != fd_)
			close(fd_);
		fd_ = fd;
	}

private:
	int fd_;
};

class spawn_attributes
{
public:
	spawn_attributes() { ok_ = 0 == posix_spawnattr_init(&attr_); }
	~spawn_attributes()
	{
		if (ok_)
			posix_spawnattr_destroy(&attr_);
	}
	spawn_attributes(const spawn_attributes&) = delete;
	spawn_attributes& operator=(const spawn_attributes&) = delete;
	bool ok() const { return ok_; }
	posix_spawnattr_t* get() { return &attr_; }

private:
	posix_spawnattr_t attr_;
	bool ok_;
};

class spawn_actions
{
public:
	spawn_actions() { ok_ = 0 == posix_spawn_file_actions_init(&actions_); }
	~spawn_actions()
	{
		if (ok_)
			posix_spawn_file_actions_destroy(&actions_);
	}
	spawn_actions(const spawn_actions&) = delete;
	spawn_actions& operator=(const spawn_actions&) = delete;
	bool ok() const { return ok_; }
	posix_spawn_file_actions_t* get() { return &actions_; }

private:
	posix_spawn_file_actions_t actions_;
	bool ok_;
};

// The child starts in a process group of its own, with every signal at its
// default action and none blocked, whatever the agent's threads have set.
int prepare_attributes(spawn_attributes& attr)
{
	sigset_t all, none;

	sigfillset(&all);
	sigemptyset(&none);

	if (!attr.ok() || 0 != posix_spawnattr_setpgroup(attr.get(), 0) ||
			0 != posix_spawnattr_setsigdefault(attr.get(), &all) ||
			0 != posix_spawnattr_setsigmask(attr.get(), &none) ||
			0 != posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
					POSIX_SPAWN_SETSIGMASK))
	{
		return FAIL;
	}

	return SUCCEED;
}

// Standard output and standard error go to the pipe; standard input stays the
// agent's. Nothing else of the agent's is handed over.
int prepare_actions(spawn_actions& actions, int write_fd)
{
	if (!actions.ok() || 0 != posix_spawn_file_actions_adddup2(actions.get(), write_fd, STDOUT_FILENO) ||
			0 != posix_spawn_file_actions_adddup2(actions.get(), write_fd, STDERR_FILENO) ||
			0 != posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1))
	{
		return FAIL;
	}

	return SUCCEED;
}

void sleep_ms(unsigned ms)
{
	timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};

	while (0 != nanosleep(&ts, &ts) && EINTR == errno)
		;
}
}  // namespace

struct exec_child::state
{
	unique_fd read_end;
	pid_t pid = -1;
	std::string command_line;
};

exec_child::exec_child() : state_(std::make_unique<state>()) {}

exec_child::~exec_child()
{
	finish();
}

std::string orv_execute_command_line(const char* command)
{
	return orv_format("%s -c \"%s\"", shell_path, command);
}

int exec_child::start(const char* command, const std::string& command_line, std::string& error)
{
	state_->command_line = command_line;

	// Both ends close on exec: a command started by another thread at the
	// same moment must not receive this command's pipe, or this command
	// would not see the end of its output until that other one exits.
	int fds[2];

	if (0 != pipe2(fds, O_CLOEXEC))
	{
		error = orv_format("unable to create a pipe: %s", orv_system_error_text(errno));
		return FAIL;
	}

	state_->read_end.reset(fds[0]);
	unique_fd write_end(fds[1]);

	spawn_attributes attr;
	spawn_actions actions;

	if (SUCCEED != prepare_attributes(attr) || SUCCEED != prepare_actions(actions, write_end.get()))
	{
		error = orv_format("unable to create process [%s]: %s", command_line.c_str(), orv_system_error_text(ENOMEM));
		return FAIL;
	}

	char arg0[] = "sh", arg1[] = "-c";
	std::string text(command);
	char* argv[] = {arg0, arg1, text.data(), nullptr};
	pid_t pid;
	int rc = posix_spawn(&pid, shell_path, actions.get(), attr.get(), argv, environ);

	if (0 != rc)
	{
		error = orv_format("unable to create process [%s]: %s", command_line.c_str(), orv_system_error_text(rc));
		return FAIL;
	}

	state_->pid = pid;

	// The pipe now reports its end when the last process holding the write
	// end exits.
	write_end.reset();

	return SUCCEED;
}

int exec_child::peek(size_t& available)
{
	int fd = state_->read_end.get();
	int waiting = 0;

	if (-1 == fd || 0 != ioctl(fd, FIONREAD, &waiting))
		return FAIL;

	if (0 < waiting)
	{
		available = static_cast<size_t>(waiting);
		return SUCCEED;
	}

	pollfd pfd{fd, POLLIN, 0};
	int rc;

	while (-1 == (rc = poll(&pfd, 1, 0)) && EINTR == errno)
		;

	if (-1 == rc || 0 != (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
		return FAIL;

	available = 0;
	return SUCCEED;
}

void exec_child::idle(unsigned ms)
{
	// Returns early when output arrives or the pipe is closed.
	pollfd pfd{state_->read_end.get(), POLLIN, 0};

	if (-1 == poll(&pfd, 1, static_cast<int>(ms)) && EINTR != errno)
		sleep_ms(ms);
}

int exec_child::read(char* buf, size_t size, size_t& got, std::string& error)
{
	ssize_t n;

	while (-1 == (n = ::read(state_->read_end.get(), buf, size)) && EINTR == errno)
		;

	if (-1 == n)
	{
		error = orv_system_error_text(errno);
		return FAIL;
	}

	got = static_cast<size_t>(n);
	return SUCCEED;
}

int exec_child::wait_exit(unsigned ms)
{
	// The interpreter is looked at without being reaped, so that its process
	// group cannot vanish and its number be reused before finish() kills it.
	constexpr unsigned step_ms = 10;
	unsigned waited = 0;

	for (;;)
	{
		siginfo_t info{};

		if (0 != waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOHANG | WNOWAIT))
		{
			if (EINTR == errno)
				continue;

			// Reaped elsewhere (children ignored): it has ended.
			return ECHILD == errno ? SUCCEED : FAIL;
		}

		if (0 != info.si_pid)
			return SUCCEED;

		if (waited >= ms)
			return TIMEOUT_ERROR;

		unsigned step = ms - waited < step_ms ? ms - waited : step_ms;

		sleep_ms(step);
		waited += step;
	}
}

void exec_child::finish()
{
	state_->read_end.reset();

	if (1 >= state_->pid)
		return;

	// The group is gone only when nothing in it runs any more (ESRCH).
	if (0 != kill(-state_->pid, SIGKILL) && ESRCH != errno)
	{
		orv_log(LOG_LEVEL_ERR, "failed to terminate job [%s]: %s", state_->command_line.c_str(),
				orv_system_error_text(errno));
	}

	while (-1 == waitpid(state_->pid, nullptr, 0) && EINTR == errno)
		;

	state_->pid = -1;
}

int exec_start_detached(const char* command, const std::string& command_line)
{
	// The command runs in a session of its own under a grandchild, so that it
	// is never tied to the agent's group and nobody has to reap it: the
	// intermediate child exits at once and is reaped here. Between fork and
	// exec only async-signal-safe calls are made.
	pid_t pid = fork();

	if (-1 == pid)
	{
		orv_log(LOG_LEVEL_WARNING, "failed to create process for [%s]: %s", command_line.c_str(),
				orv_system_error_text(errno));
		return FAIL;
	}

	if (0 == pid)
	{
		setsid();

		pid_t grandchild = fork();

		if (0 != grandchild)
			_exit(-1 == grandchild ? 127 : 0);

		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);

		struct sigaction dfl = {};
		dfl.sa_handler = SIG_DFL;

		for (int sig = 1; sig < NSIG; sig++)
			sigaction(sig, &dfl, nullptr);

		close_range(STDERR_FILENO + 1, ~0U, 0);
		execl(shell_path, "sh", "-c", command, static_cast<char*>(nullptr));
		_exit(127);
	}

	int status = 0;
	pid_t rc;

	while (-1 == (rc = waitpid(pid, &status, 0)) && EINTR == errno)
		;

	if (rc == pid && (!WIFEXITED(status) || 0 != WEXITSTATUS(status)))
	{
		orv_log(LOG_LEVEL_WARNING, "failed to create process for [%s]: %s", command_line.c_str(),
				orv_system_error_text(EAGAIN));
		return FAIL;
	}

	return SUCCEED;
}
