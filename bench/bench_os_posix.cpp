// The system side of the sender and TLS load drivers on the native build.
#include "bench_os.h"

#include "bench_frame.h"
#include "bench_socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// Runs the sockets, files and child processes behind the load drivers, all on blocking POSIX
// calls. One thread per fake server takes connections in turn, while the baseline and the floor
// client push a file through loopback connections that they open themselves. Failed socket setup
// ends the whole process, whereas a failed exchange in the floor client becomes its return value.
// The server thread and take_counts share the counters under a mutex, and the destructor joins
// that thread before the state is freed.
extern char** environ;

namespace bench_os
{
namespace
{
[[noreturn]] void die(const char* what)
{
	std::perror(what);
	std::exit(1);
}

// The port in addr stays zero, so the system picks a free one; getsockname reads it back for the
// caller, who also owns the returned descriptor.
int listen_loopback(unsigned short& port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

	if (0 > fd || 0 != bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || 0 != listen(fd, 128))
		die("listen");

	socklen_t len = sizeof(addr);
	getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
	port = ntohs(addr.sin_port);

	return fd;
}

int connect_loopback(unsigned short port, bool with_timeouts = false)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};

	// The receive and send time-outs that every connection of the sender
	// has.
	if (with_timeouts && 0 <= fd)
	{
		// 30 seconds and 0 microseconds, applied to each blocking receive and send rather than to
		// the whole exchange.
		timeval tv{30, 0};

		setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	}

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = htons(port);

	if (0 > fd || 0 != connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
		die("connect");

	return fd;
}
}  // namespace

// Lives on the heap behind state_, so the thread can hold a plain pointer to it. Only counts needs
// the lock; stopping is atomic, and listener is set before the thread starts and closed after it
// has ended.
struct fake_server::state
{
	int listener = -1;
	std::atomic<bool> stopping{false};
	std::mutex lock;
	server_counts counts;
	std::thread thread;
};

fake_server::fake_server() : state_(std::make_unique<state>())
{
	state_->listener = listen_loopback(port_);
	state_->thread = std::thread([s = state_.get()] {
		const std::string answer = bench::frame(
				R"({"response":"success","info":"processed: 250; failed: 0; total: 250; seconds spent: 0.000001"})");
		// Kept outside the loop so that its capacity is reused from one connection to the next.
		std::string body;
		char header[bench::frame_header_size];

		for (;;)
		{
			int fd = accept(s->listener, nullptr, nullptr);

			// Checked straight after accept returns, because the connection that wakes the thread
			// for shutdown carries no request. It is closed here without being counted.
			if (s->stopping)
			{
				if (0 <= fd)
					close(fd);
				return;
			}

			if (0 > fd)
				continue;

			// A client that closes before its header or body is complete gets no answer and is not
			// counted; the thread just moves on to the next connection.
			if (bench::read_exact(fd, header, sizeof(header)))
			{
				const uint64_t length = bench::frame_body_length(header);

				body.resize(length);

				// Counted before the answer goes out: once the client has
				// its last answer and ends, the counts are complete.
				if (bench::read_exact(fd, body.data(), length))
				{
					{
						std::lock_guard<std::mutex> guard(s->lock);
						s->counts.requests++;
						s->counts.body_bytes += length;
					}
					bench::send_all(fd, answer.data(), answer.size());
				}
			}

			close(fd);
		}
	});
}

fake_server::~fake_server()
{
	// The order matters: the flag is set first, then a throwaway connection wakes the thread from
	// its blocking accept, so that it sees the flag and returns. The listener is closed only after
	// the join, since the thread uses it until then.
	state_->stopping = true;
	close(connect_loopback(port_));
	state_->thread.join();
	close(state_->listener);
}

server_counts fake_server::take_counts()
{
	std::lock_guard<std::mutex> guard(state_->lock);
	// Copy and reset happen under one lock, so a request finishing meanwhile lands either in this
	// result or in the next one, never in both or neither.
	server_counts counts = state_->counts;

	state_->counts = {};
	return counts;
}

double read_and_write(const std::string& path, uint64_t& bytes)
{
	unsigned short port;
	int listener = listen_loopback(port);
	// The listener already queues connections, so the connect below succeeds even if this thread
	// has not reached accept yet.
	std::thread sink([listener] {
		int fd = accept(listener, nullptr, nullptr);
		std::vector<char> buf(1 << 16);

		while (0 < read(fd, buf.data(), buf.size()))
			;
		close(fd);
	});

	// The time includes opening the file and connecting, not only the copying.
	auto start = std::chrono::steady_clock::now();
	int file = open(path.c_str(), O_RDONLY);
	int out = connect_loopback(port);
	std::vector<char> buf(1 << 16);
	ssize_t got;

	if (0 > file)
		die("open");

	bytes = 0;
	while (0 < (got = read(file, buf.data(), buf.size())))
	{
		if (!bench::send_all(out, buf.data(), static_cast<size_t>(got)))
			die("write");
		bytes += static_cast<uint64_t>(got);
	}

	close(file);
	// Ends the data for the sink, whose read then returns 0. Without it the join would wait
	// forever, as out is still open. Joining before the clock is read makes the time cover the
	// receipt of every byte, not just its hand-over to the socket.
	shutdown(out, SHUT_WR);
	sink.join();

	double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	close(out);
	close(listener);

	return seconds;
}

namespace
{
// Work of the sender's that the floor leaves out unless BENCH_SENDER_FLOOR_CALLS
// names it: "json" sends each batch of lines as the request the sender builds
// for them, "timeouts" gives every connection its two time-outs, "output"
// writes a line per answer to standard output at once.
struct floor_work
{
	bool json = false;
	bool timeouts = false;
	bool output = false;
};

floor_work floor_work_asked()
{
	const char* calls = std::getenv("BENCH_SENDER_FLOOR_CALLS");
	const std::string names = nullptr == calls ? "" : calls;

	// The order follows the fields of floor_work. The names are searched as substrings, so any
	// separator works, and an unset variable leaves all three off.
	return {std::string::npos != names.find("json"), std::string::npos != names.find("timeouts"),
			std::string::npos != names.find("output")};
}

// The sender's request for lines of "host key value" that need no escapes.
void sender_request(const char* begin, const char* end, std::string& body)
{
	// For the line "h k 5" the loop appends {"host":"h","key":"k","value":"5"}. Only the first two
	// spaces split a line, so further spaces stay in the value.
	body.assign(R"({"request":"sender data","data":[)");

	for (const char* line = begin; line < end;)
	{
		const char* eol = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
		const char* stop = nullptr == eol ? end : eol;
		const char* host_end = static_cast<const char*>(memchr(line, ' ', static_cast<size_t>(stop - line)));
		const char* key_end = static_cast<const char*>(memchr(host_end + 1, ' ',
				static_cast<size_t>(stop - host_end - 1)));

		if (line != begin)
			body.push_back(',');
		body.append(R"({"host":")").append(line, host_end).append(R"(","key":")").append(host_end + 1, key_end)
				.append(R"(","value":")").append(key_end + 1, stop).append("\"}");
		// Skips the newline. For a last line without one, stop equals end, so this goes past end
		// and the loop finishes.
		line = stop + 1;
	}

	body.append("]}");
}
}  // namespace

int floor_client(const std::string& path, unsigned short port, uint64_t pieces)
{
	const floor_work work = floor_work_asked();
	int file = open(path.c_str(), O_RDONLY);

	if (0 > file || 0 == pieces)
		return 1;

	const uint64_t size = static_cast<uint64_t>(lseek(file, 0, SEEK_END));
	// Rounded up so that the pieces cover the whole file: 1000 bytes in 3 pieces give 334, read as
	// 334, 334 and 332. This size is used only when the file is sent raw.
	const uint64_t piece = (size + pieces - 1) / pieces;
	std::vector<char> buf(piece);
	char header[bench::frame_header_size];
	char answer[256];

	lseek(file, 0, SEEK_SET);

	// With the sender's request, the batches are the sender's: 250 whole
	// lines each, read in pieces of 64 KiB as the sender reads the file.
	std::string text, body;
	size_t consumed = 0;
	bool file_end = false;

	body.reserve(1 << 20);
	text.reserve(1 << 18);

	// Leaves the next request in body. text holds what has been read and consumed marks where the
	// unsent lines begin. With fewer than 250 whole lines at hand it reads another chunk and
	// counts again from consumed.
	auto next_batch = [&]() {
		for (;;)
		{
			size_t end = consumed;
			int lines = 0;

			while (250 > lines && end < text.size())
			{
				const void* eol = memchr(text.data() + end, '\n', text.size() - end);

				if (nullptr == eol)
					break;
				end = static_cast<size_t>(static_cast<const char*>(eol) - text.data()) + 1;
				lines++;
			}

			// After the end of the file a batch may hold fewer than 250 lines or none, so the
			// caller still sends as many frames as it was asked for.
			if (250 == lines || file_end)
			{
				sender_request(text.data() + consumed, text.data() + end, body);
				consumed = end;
				return;
			}

			char chunk[1 << 16];
			const ssize_t got = read(file, chunk, sizeof(chunk));

			// Drops the lines already sent before appending, so text does not grow with the file.
			// The offsets move, hence consumed returns to 0 and the scan starts over.
			text.erase(0, consumed);
			consumed = 0;
			if (0 < got)
				text.append(chunk, static_cast<size_t>(got));
			else
				file_end = true;
		}
	};

	for (uint64_t i = 0; i < pieces; i++)
	{
		const char* data = buf.data();
		ssize_t got;

		if (work.json)
		{
			next_batch();
			data = body.data();
			got = static_cast<ssize_t>(body.size());
		}
		else if (0 > (got = read(file, buf.data(), buf.size())))
			return 1;

		// At the end of the file got is 0 in raw mode, and a frame with an empty body is still
		// sent.
		bench::put_frame_header(header, static_cast<uint64_t>(got));

		int out = connect_loopback(port, work.timeouts);
		iovec parts[2] = {{header, sizeof(header)}, {const_cast<char*>(data), static_cast<size_t>(got)}};

		// The frame in one call, as any sender can; then the whole framed
		// answer, then the close.
		if (static_cast<ssize_t>(sizeof(header)) + got != writev(out, parts, 2) ||
				!bench::read_exact(out, answer, sizeof(header)))
		{
			return 1;
		}

		// Taken from the header before the next read puts the body over it in the same buffer. A
		// body longer than the 256 bytes of answer counts as a failure.
		const uint64_t length = bench::frame_body_length(answer);

		if (length > sizeof(answer) || !bench::read_exact(out, answer, length))
			return 1;

		// A line of about the length of the sender's for the answer's info.
		if (work.output)
		{
			std::string line = "info from server: \"" + std::string(length, 'i') + "\"\n";

			// Written directly rather than through stdio, so that each answer costs one system
			// call.
			if (static_cast<ssize_t>(line.size()) != write(1, line.data(), line.size()))
				return 1;
		}

		close(out);
	}

	close(file);

	return 0;
}

child_result run_child(const std::vector<std::string>& argv, const std::string& stdout_path)
{
	std::vector<char*> args;
	posix_spawn_file_actions_t actions;
	child_result result;
	pid_t pid;

	// The pointers refer to the strings in argv, which outlive the call; the list must end with a
	// null pointer.
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);

	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

	auto start = std::chrono::steady_clock::now();

	// args[0] is used as a path, with no search of PATH. Only standard output is redirected; the
	// child inherits the other streams and the environment.
	if (0 != posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ))
		die("posix_spawn");

	int status;
	rusage usage{};

	// wait4 reports the usage of this one child, where getrusage would add up all children waited
	// for.
	if (pid != wait4(pid, &status, 0, &usage))
		die("wait4");

	result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// A child ended by a signal has no exit code and gives -1.
	result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	result.peak_rss_kib = usage.ru_maxrss;
	result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
			static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	posix_spawn_file_actions_destroy(&actions);

	return result;
}

std_streams_keeper::std_streams_keeper() : in_(dup(STDIN_FILENO)), out_(dup(STDOUT_FILENO)), err_(dup(STDERR_FILENO))
{
}

std_streams_keeper::~std_streams_keeper()
{
	// Flushed while the streams still point to the redirected target, so buffered text goes there
	// and not to the restored streams.
	std::fflush(stdout);
	std::fflush(stderr);

	const int saved[] = {in_, out_, err_};
	const int target[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

	for (int i = 0; i < 3; i++)
	{
		// A stream that could not be duplicated is left as it is.
		if (0 <= saved[i])
		{
			dup2(saved[i], target[i]);
			close(saved[i]);
		}
	}
}
void no_delay(int fd)
{
	int on = 1;

	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

}  // namespace bench_os
