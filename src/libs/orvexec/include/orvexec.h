// Running operating-system commands through the system's command interpreter
// (Windows: cmd.exe; native build: /bin/sh): either capturing everything the
// command writes under a time limit and a size limit, or starting it without
// waiting. A captured command never leaves processes behind: the command and
// everything it starts, also in the background, are killed when it is done.
#ifndef ORVEXEC_H
#define ORVEXEC_H

#include <cstddef>
#include <string>

#include "orvcommon.h"

// The most bytes of output that a captured command may write (512 KB less one).
constexpr size_t ORV_EXECUTE_OUTPUT_MAX = 512 * 1024 - 1;

// Runs command (UTF-8) and waits at most timeout_seconds for it.
// output, when given, receives everything written to standard output and
// standard error, byte for byte in the order written; it is emptied on any
// failure. error is always cleared first and holds the reason on failure.
// Returns SUCCEED, FAIL (error may stay empty: output over the size limit or a
// read error, both logged) or TIMEOUT_ERROR ("Timeout while executing a shell
// script."). The command's exit status does not matter.
int orv_execute_capture(const char* command, std::string* output, std::string& error, int timeout_seconds);

// Starts command and returns at once: SUCCEED when the process could be
// created. It is neither waited for nor killed, so it outlives the request.
int orv_execute_nowait(const char* command);

// The command line as the interpreter receives it; messages show this form.
// Windows: cmd /C "<command>"; native build: /bin/sh -c "<command>".
std::string orv_execute_command_line(const char* command);

#endif
