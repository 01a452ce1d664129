// What the platform layer reports: the standard-error reporter, used before
// the log is open and wherever no log can be used, and the texts of system
// and C library errors. Included by orvsys.h; the log includes it for the
// reporter. This library's own lines (a thread that cannot start, a missing
// optional function, a crash report) go through the foundation's log sink
// (common_log.h), which the log fills.
//
// Errors: none; each call writes a line or returns a text.
#ifndef ORVSYS_ORV_REPORT_H
#define ORVSYS_ORV_REPORT_H

#include "orvcommon.h"

// Writes "%s [%li]: " with the program name and thread number, the message
// and a line feed to standard error, and flushes it.
void orv_print_stderr(const char* fmt, ...) ORV_PRINTF(1, 2);

// Reports an impossible internal state on standard error
// (orv_internal_error_text()); the caller then takes its own failure path.
void orv_internal_error(const char* file, int line);
#define ORV_THIS_SHOULD_NEVER_HAPPEN orv_internal_error(__FILE__, __LINE__)

// "[%d] %s": a C library error number and its text. The text lives in a
// buffer of the calling thread, valid until its next call.
const char* orv_errno_text(int err);

// "[0x%08lX] " and the system's text for the error code (native: the C
// library's text of an errno value). Buffer of the calling thread.
const char* orv_system_error_text(unsigned long code);

// As orv_system_error_text(), but the text comes from the message table of a
// loaded module ("PDH.DLL"); when it has none, "[0x%08lX] unable to find
// message text: %s" with the lookup's system error text. Buffer of the
// calling thread. The native build has no module message tables.
const char* orv_module_error_text(unsigned long code, const char* module);

#endif
