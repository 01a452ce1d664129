// The event log as the monitoring engine sees it: one interface over the two
// ways Windows offers to read a log, returning plain records. The classic
// functions read a record by its number; the query interface walks the events
// newer than a position. The engine (eventlog.h) decides what to read; a
// source only opens, reads and closes.
#ifndef ORVANE_AGENT_EVENTLOG_SOURCE_H
#define ORVANE_AGENT_EVENTLOG_SOURCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which of the two interfaces a source speaks.
enum class eventlog_api
{
	classic,  // record numbers, event types, message files named in the registry
	query     // event record ids, levels and keywords, provider metadata
};

// How the query interface handed over the event's data strings.
enum class eventlog_data
{
	none,    // not of string type
	single,  // one string
	array    // a list of strings (possibly empty)
};

// One event as read.
struct eventlog_record
{
	uint64_t record_number = 0;
	uint32_t timestamp = 0;     // seconds since 1970
	std::string source;         // classic: the source name; query: the provider name
	unsigned level = 0;         // classic: the event type; query: the level
	uint64_t keywords = 0;      // query: the keywords (only the audit bits matter)
	uint32_t event_id = 0;      // classic: the low 16 bits of EventID; query: EventID
	// The formatted message; none when no message file or provider gave one.
	std::optional<std::string> message;
	// Classic: the insertion strings. Query: the event data strings.
	std::vector<std::string> strings;
	eventlog_data data = eventlog_data::none;
};

// What opening a log tells.
struct eventlog_bounds
{
	uint64_t count = 0;     // number of records
	uint64_t oldest = 0;    // classic: the oldest record number
	// Query: the record id of the first event; none when the log has none.
	std::optional<uint64_t> first_id;
};

// Returned by open() when a function of a library loaded on first use cannot
// be bound; error then holds the function's name and library() the library.
constexpr int EVENTLOG_NOT_BOUND = -100;

class eventlog_source
{
public:
	virtual ~eventlog_source() = default;

	virtual eventlog_api api() const = 0;

	// Opens the named log. SUCCEED, FAIL with the reason in error (already
	// logged as the interface requires), or EVENTLOG_NOT_BOUND.
	virtual int open(const std::string& name, eventlog_bounds& bounds, std::string& error) = 0;

	// Classic: reads the record with this number from the open log into
	// record, whose storage is reused.
	virtual int read(uint64_t record_number, eventlog_record& record, std::string& error) = 0;

	// Query: starts the walk over the events whose record id is greater than
	// lastlogsize, in order.
	virtual int query_after(uint64_t lastlogsize, std::string& error) = 0;
	// Query: the next event of the walk into record, whose storage is reused
	// from one event to the next; found is false when there are no more. A
	// failed event is consumed: the next call moves on.
	virtual int next(eventlog_record& record, bool& found, std::string& error) = 0;

	// Releases everything open() and query_after() acquired; safe to call
	// more than once.
	virtual void close() = 0;

	// The library that EVENTLOG_NOT_BOUND refers to.
	virtual const char* library() const { return ""; }
};

// The system's event log through the interface that the running system
// version calls for. The native build has no event log: its source fails to
// open any log.
std::unique_ptr<eventlog_source> eventlog_system_source();

#endif
