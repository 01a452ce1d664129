// Helpers of the logging tests: captured standard error, files as lines.
#ifndef LOG_TEST_UTIL_H
#define LOG_TEST_UTIL_H

#include "captured_stderr.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string read_file(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream content;

	content << in.rdbuf();
	return content.str();
}

// The lines of a file without their line ends (LF or CR LF).
inline std::vector<std::string> read_lines(const std::filesystem::path& path)
{
	std::vector<std::string> lines;
	std::istringstream in(read_file(path));

	for (std::string line; std::getline(in, line);)
	{
		if (!line.empty() && '\r' == line.back())
			line.pop_back();
		lines.push_back(line);
	}

	return lines;
}

#endif
