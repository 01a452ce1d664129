// BSD sockets, threads and a child process for the passive checks benchmark.
#include "bench_passive_os.h"

#include "bench_socket_posix.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <chrono>

namespace bench_passive_os
{
namespace
{
// Port 0 is a valid argument: minimal_server binds with it to have the kernel choose a free port.
sockaddr_in loopback(unsigned short port)
{
	sockaddr_in a = {};

	a.sin_family = AF_INET;
	a.sin_port = htons(port);
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

	return a;
}
}  // namespace

bool exchange(unsigned short port, const std::string& request, std::string& answer)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);

	if (-1 == fd)
		return false;

	sockaddr_in a = loopback(port);
	// The request is sent only once the connection stands; a refused connection also skips the
	// read loop below.
	bool ok = 0 == connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) &&
			bench::send_all(fd, request.data(), request.size());
	char buffer[256];
	ssize_t n;

	answer.clear();
	// The end of the connection marks the end of the answer: recv gives 0 once the peer has
	// closed, and until then each piece is appended.
	while (ok && 0 < (n = recv(fd, buffer, sizeof(buffer), 0)))
		answer.append(buffer, static_cast<size_t>(n));

	close(fd);

	return ok;
}

// Probes by binding each port in turn and closing it again, so nothing reserves the returned port
// for the caller. Gives 0 when the range is empty or no bind succeeds.
unsigned short free_port(unsigned short low, unsigned short high)
{
	for (unsigned short port = low; port < high; port++)
	{
		int fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a = loopback(port);
		bool free = 0 == bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));

		close(fd);
		if (free)
			return port;
	}

	return 0;
}

struct minimal_server::state
{
	int listener = -1;
	unsigned short port = 0;
	int pid = -1;
};

double cpu_seconds(int pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	// The command name may hold spaces: the fields are counted after its
	// closing parenthesis, where the state is field 3 and utime field 14.
	size_t end = text.rfind(')');

	if (std::string::npos == end)
		return -1;

	// Skips the parenthesis and the space after it: in "12 (a b) S 1 ..." the first word read is
	// S, field 3. The loop then drops fields 3 to 13, leaving utime and stime next.
	std::istringstream fields(text.substr(end + 2));
	std::string skip;
	unsigned long long utime = 0, stime = 0;

	for (int field = 3; field < 14; field++)
		fields >> skip;
	if (!(fields >> utime >> stime))
		return -1;

	// Both times are in clock ticks: at 100 ticks a second, 250 + 50 ticks give 3.0 seconds.
	return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int find_process(const std::string& name, const std::string& env_entry)
{
	std::error_code ec;

	for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator("/proc", ec))
	{
		const std::string pid = e.path().filename().string();

		// Only the all-digit entries of /proc are processes.
		if (pid.empty() || std::string::npos != pid.find_first_not_of("0123456789"))
			continue;

		std::ifstream comm(e.path() / "comm");
		std::string line;

		if (!std::getline(comm, line) || 0 != line.rfind(name, 0))
			continue;

		// The environment is NUL-separated entries; another user's cannot be
		// read and stays empty.
		std::ifstream environ_file(e.path() / "environ");
		std::string entry;

		while (std::getline(environ_file, entry, '\0'))
		{
			// The whole entry must be equal: "A=/x" does not match "A=/x/y".
			if (env_entry == entry)
				return std::atoi(pid.c_str());
		}
	}

	return -1;
}

bool connect_close(unsigned short port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);

	if (-1 == fd)
		return false;

	sockaddr_in a = loopback(port);
	bool ok = 0 == connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));

	close(fd);

	return ok;
}

// Listens before the fork, so the parent knows the port and clients can queue before the child's
// threads accept. Only the parent returns from here; the child stays until it is killed or exits.
minimal_server::minimal_server(int threads, std::string answer) : state_(std::make_unique<state>())
{
	state_->listener = socket(AF_INET, SOCK_STREAM, 0);

	sockaddr_in a = loopback(0);
	socklen_t len = sizeof(a);

	bind(state_->listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
	listen(state_->listener, SOMAXCONN);
	// Reads back the port that the kernel chose for port 0.
	getsockname(state_->listener, reinterpret_cast<sockaddr*>(&a), &len);
	state_->port = ntohs(a.sin_port);

	// A process of its own, so that its processor time is its own. The
	// benchmark runs no other thread at this point.
	state_->pid = fork();
	if (0 != state_->pid)
	{
		// The child keeps its own copy of the listener, so the port stops listening when the child
		// dies. A failed fork (-1) comes here too, and the destructor then has nothing to kill.
		close(state_->listener);
		return;
	}

	std::vector<std::thread> workers;
	// BENCH_MIN_SERVER_CALLS=shutdown: both directions shut down before the
	// close, as the agent ends every connection.
	const char* calls = std::getenv("BENCH_MIN_SERVER_CALLS");
	const bool shut_down = nullptr != calls && std::string::npos != std::string(calls).find("shutdown");

	for (int i = 0; i < threads; i++)
	{
		// The reference to answer stays valid because the constructor waits in join below while
		// the workers run.
		workers.emplace_back([fd = state_->listener, &answer, shut_down]() {
			char buffer[2048];

			for (;;)
			{
				int conn = accept(fd, nullptr, nullptr);

				if (-1 == conn)
				{
					// An interrupted call or a connection dropped before it was accepted costs
					// only this turn; another error ends the whole child.
					if (EINTR == errno || ECONNABORTED == errno)
						continue;
					_exit(1);
				}

				if (0 < recv(conn, buffer, sizeof(buffer), 0))
					bench::send_all(conn, answer.data(), answer.size());
				if (shut_down)
					shutdown(conn, SHUT_RDWR);
				close(conn);
			}
		});
	}

	// Ended by the parent's kill.
	for (std::thread& t : workers)
		t.join();
	// Leaves without the exit handlers and stream buffers inherited from the parent, which exit
	// would run and flush a second time.
	_exit(0);
}

minimal_server::~minimal_server()
{
	if (0 < state_->pid)
	{
		kill(state_->pid, SIGKILL);
		// Collects the killed child, which would otherwise remain as a zombie.
		waitpid(state_->pid, nullptr, 0);
	}
}

int minimal_server::pid() const
{
	return state_->pid;
}

unsigned short minimal_server::port() const
{
	return state_->port;
}

child::child(const std::vector<std::string>& argv, const std::string& dir)
{
	std::vector<char*> args;

	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	// execv needs a null pointer at the end. The others point into argv's strings, which outlive
	// the call.
	args.push_back(nullptr);

	pid_ = fork();
	if (0 == pid_)
	{
		int null = open("/dev/null", O_RDWR);

		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
		if (0 == chdir(dir.c_str()))
			execv(args[0], args.data());
		// Reached only when chdir or execv fails; the parent sees it as exit status 127.
		_exit(127);
	}
}

child::~child()
{
	if (running())
		stop(30);
}

bool child::running()
{
	int status = 0;

	// With WNOHANG, waitpid gives 0 while the child still runs. Once it is collected, pid_ becomes
	// -1 so that no later signal can reach a process reusing the number, and status_ keeps the
	// result for stop().
	if (0 < pid_ && 0 != waitpid(pid_, &status, WNOHANG))
	{
		pid_ = -1;
		status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	return 0 < pid_;
}

long child::rss_kib() const
{
	std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
	std::string line;

	while (std::getline(status, line))
	{
		// The number follows the six characters of the label, and strtol skips the blanks: "VmRSS:
		// 5120 kB" gives 5120.
		if (0 == line.rfind("VmRSS:", 0))
			return std::strtol(line.c_str() + 6, nullptr, 10);
	}

	return 0;
}

int child::stop(int seconds)
{
	// Already collected, by running() or an earlier stop(): the stored status is returned and no
	// signal is sent.
	if (0 >= pid_)
		return status_;

	kill(pid_, SIGINT);

	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	int status = 0;

	// Polls every 20 ms, so a child that ends early is noticed long before the deadline.
	while (0 == waitpid(pid_, &status, WNOHANG))
	{
		if (std::chrono::steady_clock::now() > deadline)
		{
			kill(pid_, SIGKILL);
			// This wait may block, as SIGKILL cannot be caught or ignored.
			waitpid(pid_, &status, 0);
			pid_ = -1;
			return status_ = -1;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}

	pid_ = -1;

	return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace bench_passive_os
