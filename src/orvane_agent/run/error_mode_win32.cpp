#include <windows.h>

#include "error_mode.h"

void disable_error_dialogs()
{
	SetErrorMode(SEM_FAILCRITICALERRORS);
}
