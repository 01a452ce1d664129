// The checks of the log kinds of items: log files (log[] and logrt[]) and
// event logs (eventlog[] and eventlog_ext[]). Each one reads its item's
// position from the record, buffers what it finds and moves the position on;
// lastlogsize_sent and mtime_sent receive the position that went into the
// last value it buffered and stay unchanged when it buffered nothing.
#ifndef ORVANE_AGENT_ACTIVE_CHECKS_LOG_KINDS_H
#define ORVANE_AGENT_ACTIVE_CHECKS_LOG_KINDS_H

#include <cstdint>
#include <string>

#include "active_checks.h"

int process_logfile_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error);

int process_eventlog_item_check(active_checks_state& st, const char* server, unsigned short port,
		active_metric& metric, uint64_t& lastlogsize_sent, std::string& error);

int process_eventlog_ext_check(active_checks_state& st, const char* server, unsigned short port,
		active_metric& metric, uint64_t& lastlogsize_sent, std::string& error);

#endif
