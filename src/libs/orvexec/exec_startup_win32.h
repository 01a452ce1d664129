// Private to orvexec, Windows build: the start-up records of the commands.
#ifndef ORV_EXEC_STARTUP_WIN32_H
#define ORV_EXEC_STARTUP_WIN32_H

#include <windows.h>

// The standard input that a captured command gets: the agent's own when the
// child can inherit it, else none.
HANDLE exec_child_std_input(HANDLE agent_input);

// The start-up information of a detached command.
STARTUPINFOW exec_detached_startup_info();

#endif
