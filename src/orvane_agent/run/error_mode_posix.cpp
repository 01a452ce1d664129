#include "error_mode.h"

// There are no such dialogs outside Windows.
void disable_error_dialogs()
{
}
