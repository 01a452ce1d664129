// Shared by the mutex files of each platform.
#ifndef ORVSYS_MUTEX_INTERNAL_H
#define ORVSYS_MUTEX_INTERNAL_H

#include <string>

// The one place where the mutexes end the process: writes message to
// standard error and ends with status 1. A mutex that cannot be taken or
// given back (or was abandoned by a thread that ended holding it) leaves the
// data it guards in an unknown state, and its callers (scope guards, the log
// itself) have no failure path to carry it on, so going on is not sane.
[[noreturn]] void orv_mutex_fatal(const std::string& message);

#endif
