// The two readers behind make_eventlog_reader().
#ifndef ORVANE_AGENT_EVENTLOG_READERS_H
#define ORVANE_AGENT_EVENTLOG_READERS_H

#include <memory>
#include <string>

#include "eventlog.h"

// The message for the user when a step on the log failed for reason:
// "Cannot open eventlog \"System\": <reason>." (what is the step's verb).
std::string eventlog_failure(const char* what, const std::string& log, const std::string& reason);

std::unique_ptr<eventlog_reader> make_classic_reader(eventlog_source& source, const std::string& log);
std::unique_ptr<eventlog_reader> make_query_reader(eventlog_source& source, const std::string& log);

#endif
