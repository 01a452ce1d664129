// The system side of the passive checks benchmark: loopback connections, the
// minimal server that accepts, reads once, writes and closes, and the agent
// as a child process with its resident memory.
#ifndef BENCH_PASSIVE_OS_H
#define BENCH_PASSIVE_OS_H

#include <memory>
#include <string>
#include <vector>

namespace bench_passive_os
{
// One check: connects to 127.0.0.1:port, writes request, reads until the
// peer closes. False on any failure.
bool exchange(unsigned short port, const std::string& request, std::string& answer);

// Connects to 127.0.0.1:port and closes at once: the least a check that
// only connects can cost. False on any failure.
bool connect_close(unsigned short port);

// A port of 127.0.0.1 within [low, high) that nobody listens on now.
unsigned short free_port(unsigned short low, unsigned short high);

// Processor time (user and system) that a process has used so far, in
// seconds; negative when unknown.
double cpu_seconds(int pid);

// The process of this user whose name starts with name (Wine's server is
// wineserver or wineserver64) and whose environment holds the entry
// env_entry ("NAME=value"); -1 when there is none. Finds the wineserver of a
// Wine prefix, which works for the prefix's programs and so is part of their
// cost.
int find_process(const std::string& name, const std::string& env_entry);

// A child process with threads threads on one shared listening socket of
// 127.0.0.1, each accepting a connection, reading once, writing answer and
// closing: the least a passive check can cost on this machine.
class minimal_server
{
public:
	minimal_server(int threads, std::string answer);
	~minimal_server();
	minimal_server(const minimal_server&) = delete;
	minimal_server& operator=(const minimal_server&) = delete;

	unsigned short port() const;
	int pid() const;

private:
	struct state;
	std::unique_ptr<state> state_;
};

// A program running as a child process.
class child
{
public:
	// Starts argv in folder dir with its output going to /dev/null.
	child(const std::vector<std::string>& argv, const std::string& dir);
	~child();  // stops it (below) if still running
	child(const child&) = delete;
	child& operator=(const child&) = delete;

	bool running();
	int pid() const { return pid_; }
	// Resident memory in KiB (0 when unknown).
	long rss_kib() const;
	// Interrupt signal, then a wait of at most seconds; a child still running
	// then is killed. Returns its exit status (-1 when killed).
	int stop(int seconds);

private:
	int pid_ = -1;
	int status_ = -1;
};
}  // namespace bench_passive_os

#endif
