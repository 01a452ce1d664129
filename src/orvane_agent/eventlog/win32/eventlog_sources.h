// The two Windows sources and the choice between them.
#ifndef ORVANE_AGENT_EVENTLOG_SOURCES_H
#define ORVANE_AGENT_EVENTLOG_SOURCES_H

#include <memory>

#include "eventlog_source.h"

std::unique_ptr<eventlog_source> eventlog_classic_source();
std::unique_ptr<eventlog_source> eventlog_query_source();

#endif
