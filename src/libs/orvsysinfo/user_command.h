// Private to orvsysinfo: running a user parameter's command line.
#ifndef ORV_USER_COMMAND_H
#define ORV_USER_COMMAND_H

#include "orvsysinfo.h"

// The table handler of every user parameter: the dispatcher hands it a request
// whose one parameter is the command line already built by substitution.
int orv_user_param_run(const orv_item_request& request, orv_metric_result& result);

// Executes a command line the way the command-execution library does for
// user parameters: its trimmed output becomes the text value. Kept apart so
// that the real runner replaces this one function.
int orv_user_command_execute(const char* command, orv_metric_result& result);

#endif
