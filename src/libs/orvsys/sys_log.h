// This library's own log lines. Not part of the public interface.
#ifndef ORVSYS_SYS_LOG_H
#define ORVSYS_SYS_LOG_H

#include "orv_report.h"

// Hands a line to the installed sink; without one, critical lines go to
// standard error and the others are dropped.
void orv_sys_log(int level, const char* fmt, ...) ORV_PRINTF(2, 3);

#endif
