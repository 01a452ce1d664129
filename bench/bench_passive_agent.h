// The agent that a passive load driver asks: a scratch folder of its own
// under the system's temporary folder with a passive configuration on a free
// loopback port and its log, and the wait for its first answer.
#ifndef BENCH_PASSIVE_AGENT_H
#define BENCH_PASSIVE_AGENT_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_frame.h"
#include "bench_passive_os.h"

namespace bench_passive_os
{
struct agent_folder
{
	std::filesystem::path dir;
	unsigned short port = 0;

	std::string conf() const { return (dir / "agent.conf").string(); }
	std::string log() const { return (dir / "agent.log").string(); }
};

// The name under Wine of a path of this system: Wine's drive Z: is the
// root, with backslashes.
inline std::string wine_path(const std::filesystem::path& p)
{
	std::string s = "Z:" + std::filesystem::absolute(p).string();

	for (char& c : s)
	{
		if ('/' == c)
			c = '\\';
	}

	return s;
}

// A new folder name.<time> with the configuration of an agent that listens
// on 127.0.0.1 with start_agents listeners and logs into the folder (named
// as Wine names it for a Windows agent).
inline agent_folder make_agent_folder(const std::string& name, int start_agents, bool windows_agent = false)
{
	const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
	agent_folder f;

	f.dir = std::filesystem::temp_directory_path() / (name + "." + std::to_string(stamp));
	std::filesystem::create_directories(f.dir);
	// ListenPort must be 1024-32767, below the system's ephemeral ports.
	f.port = free_port(23000, 32767);

	std::ofstream conf(f.conf());

	conf << "Hostname=bench\nServer=127.0.0.1\nListenIP=127.0.0.1\nListenPort=" << f.port << "\nStartAgents="
			<< start_agents << "\nLogType=file\nLogFile=" << (windows_agent ? wine_path(f.log()) : f.log()) << "\nDebugLevel=3\nTimeout=3\n";

	return f;
}

// Asks agent.ping of the agent on 127.0.0.1:port until it answers 1: true;
// false when the agent ended or seconds passed first.
inline bool wait_until_answering(unsigned short port, child& agent, int seconds)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	const std::string request = bench::frame("agent.ping"), expected = bench::frame("1");
	std::string answer;

	while (std::chrono::steady_clock::now() < deadline && agent.running())
	{
		if (exchange(port, request, answer) && expected == answer)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}

	return false;
}
}  // namespace bench_passive_os

#endif
