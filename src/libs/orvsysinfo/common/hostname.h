// Private to orvsysinfo: the operating-system side of system.hostname. Each
// fills the result with the name, or logs the failure and sets the message.
#ifndef ORV_HOSTNAME_H
#define ORV_HOSTNAME_H

#include "orvsysinfo.h"

// The computer's own name (Windows: its NetBIOS name).
int orv_hostname_computer(orv_metric_result& result);
// The host name that the socket library reports.
int orv_hostname_host(orv_metric_result& result);

#endif
