// Standard error captured around a call, and the line orv_print_stderr()
// writes, for the tests of what the programs print there.
#ifndef CAPTURED_STDERR_H
#define CAPTURED_STDERR_H

#include "orvcommon.h"
#include "orvsys.h"

#include <gtest/gtest.h>

#include <string>

inline constexpr const char* test_progname = "test_program";

// What orv_print_stderr() writes for message in the calling thread.
inline std::string stderr_line(const std::string& message)
{
	return orv_format("%s [%li]: ", test_progname, orv_thread_number()) + message + "\n";
}

// Runs f and returns what it wrote to standard error.
template <typename F>
std::string capture_stderr(F f)
{
	orv_set_progname(test_progname);
	testing::internal::CaptureStderr();
	f();
	return testing::internal::GetCapturedStderr();
}

#endif
