// The log lines of the layer below the log: this library's own and the
// platform layer's (orvsys), which the log depends on and so cannot call. The
// log installs the sink that takes them.
#ifndef ORVCOMMON_COMMON_LOG_H
#define ORVCOMMON_COMMON_LOG_H

#include "orvcommon.h"

// Hands a line to the installed sink; without one, critical lines go to
// standard error and the others are dropped.
void orv_common_log(int level, const char* fmt, ...) ORV_PRINTF(2, 3);

#endif
