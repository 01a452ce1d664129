// Private to orvsysinfo: running a command line and turning its output into a
// text result (system.run and every user parameter).
#ifndef ORV_EXECUTE_STR_H
#define ORV_EXECUTE_STR_H

#include "orvsysinfo.h"

// The most bytes of a command's failure reason that become the message.
constexpr size_t ORV_EXECUTE_ERROR_MAX = 2048;

// Initialises result and runs command under the Timeout setting. Success: the
// output, without trailing blanks, tabs, CRs and LFs, is the text value (an
// empty output is an empty text) and METRIC_OK is returned. Failure: the
// reason (possibly empty) is the message and METRIC_FAIL is returned.
int EXECUTE_STR(const char* command, orv_metric_result& result);

#endif
