// Capturing what a piece of code logs to standard error, for the agent's
// tests.
#ifndef ORVANE_TESTS_AGENT_STDERR_LINES_H
#define ORVANE_TESTS_AGENT_STDERR_LINES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs f and returns what it wrote to standard error, line by line, each
// without the "<program> [<thread>]: " prefix and a trailing CR.
template <typename F>
std::vector<std::string> stderr_lines(F f)
{
	::testing::internal::CaptureStderr();
	f();

	const std::string captured = ::testing::internal::GetCapturedStderr();
	std::vector<std::string> lines;

	for (size_t start = 0; start < captured.size();)
	{
		size_t end = captured.find('\n', start);

		if (std::string::npos == end)
			end = captured.size();

		std::string line = captured.substr(start, end - start);
		const size_t prefix = line.find("]: ");

		if (std::string::npos != prefix)
			line.erase(0, prefix + 3);
		if (!line.empty() && '\r' == line.back())
			line.pop_back();

		lines.push_back(line);
		start = end + 1;
	}

	return lines;
}

#endif
