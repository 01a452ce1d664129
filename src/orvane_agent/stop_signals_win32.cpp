// Console control events: Ctrl+C, Ctrl+Break, closing the console window,
// logging off and shutting down.
#include "stop_signals.h"

#include <windows.h>

namespace
{
BOOL WINAPI on_console_event(DWORD event)
{
	switch (event)
	{
		case CTRL_C_EVENT:
		case CTRL_BREAK_EVENT:
			note_stop_signal();
			return TRUE;
		case CTRL_CLOSE_EVENT:
		case CTRL_LOGOFF_EVENT:
		case CTRL_SHUTDOWN_EVENT:
			// The system ends the process as soon as this handler returns:
			// keep it waiting while the main routine stops the agent and
			// ends the process itself.
			note_stop_signal();
			Sleep(INFINITE);
			return TRUE;
		default:
			return FALSE;
	}
}
}  // namespace

void install_stop_handlers()
{
	SetConsoleCtrlHandler(on_console_event, TRUE);
}
