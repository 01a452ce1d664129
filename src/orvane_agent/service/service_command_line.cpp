// Building the service's command line.
#include "service_command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace
{
constexpr std::string_view exe_suffix = ".exe";

bool ends_with_exe(const std::string& path)
{
	// Without this check a path shorter than four characters, such as "a.c", would make path.end()
	// - 4 point before its start.
	if (path.size() < exe_suffix.size())
		return false;

	return std::equal(exe_suffix.begin(), exe_suffix.end(), path.end() - exe_suffix.size(),
			[](char a, char b) {
				// tolower() is undefined for negative values, which a plain char can hold for
				// non-ASCII bytes; hence the casts.
				return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
			});
}
}  // namespace

std::string service_executable_path(const std::string& path)
{
	if (ends_with_exe(path))
		return path;

	return path + std::string(exe_suffix);
}

std::string service_command_line(const std::string& executable, bool multiple_agents,
		const std::string& config_file)
{
	std::string line = "\"" + executable + "\"";

	// This return also drops --multiple-agents: the flag is written only along with a
	// configuration file.
	if (config_file.empty())
		return line;

	line += ' ';

	if (multiple_agents)
		line += "--multiple-agents ";

	return line + "--config \"" + config_file + "\"";
}
