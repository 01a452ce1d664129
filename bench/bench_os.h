// The system side of the load drivers of the sender and of TLS: a loopback
// server that answers every request at once, the raw read-and-write baseline,
// running a program as a child process with its time and peak memory, and
// keeping the standard streams while a log file takes them.
#ifndef BENCH_OS_H
#define BENCH_OS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench_os
{
struct server_counts
{
	uint64_t requests = 0;
	uint64_t body_bytes = 0;
};

// A thread on 127.0.0.1 that reads one framed request per connection and
// answers success at once, without parsing it.
class fake_server
{
public:
	fake_server();
	~fake_server();
	fake_server(const fake_server&) = delete;
	fake_server& operator=(const fake_server&) = delete;

	unsigned short port() const { return port_; }
	// Counts since the last call.
	server_counts take_counts();

private:
	struct state;
	std::unique_ptr<state> state_;
	unsigned short port_ = 0;
};

// Reads the file in 64 KiB blocks and writes every block to one loopback
// connection whose other end only reads: the least work any sender must do.
// Returns the seconds taken; bytes is the size moved.
double read_and_write(const std::string& path, uint64_t& bytes);

// The floor of any protocol that opens one connection per batch and waits
// for its answer, run in a process of its own as the sender is: the file in
// pieces, each a new connection to the server at port carrying the piece in
// one frame, the answer read back, the close. Returns the exit code (0 when
// every exchange went through).
int floor_client(const std::string& path, unsigned short port, uint64_t pieces);

struct child_result
{
	int exit_code = -1;
	double seconds = 0;
	long peak_rss_kib = 0;
	double cpu_seconds = 0;  // user and system time of the child
};

// Runs the program with its standard output going to stdout_path.
child_result run_child(const std::vector<std::string>& argv, const std::string& stdout_path);

// Keeps the standard streams while something redirects them (opening a log
// file sends them into the file) and puts them back when it goes.
class std_streams_keeper
{
public:
	std_streams_keeper();
	~std_streams_keeper();
	std_streams_keeper(const std_streams_keeper&) = delete;
	std_streams_keeper& operator=(const std_streams_keeper&) = delete;

private:
	int in_, out_, err_;
};
// Sends each write of a connected socket at once (no Nagle coalescing).
void no_delay(int fd);

}  // namespace bench_os

#endif
