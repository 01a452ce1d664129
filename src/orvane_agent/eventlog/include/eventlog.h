// Event log monitoring: the eventlog[] and eventlog_ext[] items. Both read
// the records of one Windows event log newer than the item's position (the
// number of the last record dealt with, the lastlogsize of the item's state
// in log_item.h), filter them, and hand the matching
// ones on as values whose position is their record number, so that a
// restarted agent continues exactly where the server last saw it.
//
// Everything here is portable: the system's log is reached only through an
// eventlog_source (eventlog_source.h), and values leave through a callback.
#ifndef ORVANE_AGENT_EVENTLOG_H
#define ORVANE_AGENT_EVENTLOG_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventlog_source.h"
#include "log_item.h"
#include "orvregexp.h"

// ---------------------------------------------------------------- severity

// The severity as sent (code) and as the filters see it (text; empty for a
// type or level outside the tables, whose raw number is then the code).
struct eventlog_severity
{
	uint16_t code = 0;
	const char* text = "";
};

// Keyword bits of audit events.
constexpr uint64_t EVENTLOG_KEYWORD_AUDIT_FAILURE = uint64_t(1) << 52;
constexpr uint64_t EVENTLOG_KEYWORD_AUDIT_SUCCESS = uint64_t(1) << 53;

eventlog_severity classic_severity(unsigned event_type);
eventlog_severity query_severity(unsigned level, uint64_t keywords);
eventlog_severity record_severity(eventlog_api api, const eventlog_record& record);

// ---------------------------------------------------------------- messages

// The text sent for an event: its message, or the description that says why
// there is none, followed by the event's own strings (built in scratch).
const std::string& eventlog_message_text(eventlog_api api, const eventlog_record& record, std::string& scratch);
std::string eventlog_message_text(eventlog_api api, const eventlog_record& record);

// The most insertion strings a classic message takes.
constexpr size_t EVENTLOG_MAX_INSERTS = 100;

// The arguments %1 ... %100 of a classic message: the record's strings, then
// literal placeholders ("%101" stays "%101" in the text, "%5" beyond four
// strings stays "%5").
std::vector<std::string> classic_insert_arguments(const std::vector<std::string>& strings);

// Replaces each "%%<digits>" (or, when the text holds no "%%", each
// "%<digits>") that does not follow another '%' with the parameter message of
// that number, where lookup has one.
using eventlog_parameter_lookup = std::function<std::optional<std::string>(uint32_t number)>;
std::string expand_parameter_inserts(const std::string& text, const eventlog_parameter_lookup& lookup);

// True for a Windows path that names its drive (C:\...) or share
// (\\server\...): a message file is loaded only by such a path, so
// that nothing is looked for along the search path.
bool eventlog_is_full_path(std::string_view path);

// 100-ns units since 1601 as seconds since 1970 (0 before 1970).
uint32_t eventlog_filetime_to_unix(uint64_t filetime);

// ---------------------------------------------------------------- parameters

struct eventlog_params
{
	log_key_parse parse;  // how the parse ended: the fields below are read up to any error
	std::string log;
	// eventlog[]: the patterns for the message, severity, source and event id.
	std::string message, severity, source, event_id;
	// eventlog_ext[]: the filter set ("@name" or empty).
	std::string filter;
	int maxlines = 0;
	bool skip = false;
};

// The parameters of an (alias-resolved) eventlog[] or eventlog_ext[] key,
// parsed once for as long as the key stays the same. max_lines_per_second
// is the maxlines of a key that gives none.
eventlog_params parse_eventlog_key(const char* key, int max_lines_per_second);
eventlog_params parse_eventlog_ext_key(const char* key, int max_lines_per_second);

// ---------------------------------------------------------------- eventlog_ext[] rules

// One include or exclude rule (or an inert entry of another type).
struct el_ext_filter
{
	int type = 0;
	std::string pattern;
	std::string severity;
	std::string source;
	std::string logeventid;
	int res = 0;
	unsigned char case_sensitive = 1;
};

// The rules of the global regular expression that the filter set names,
// sorted by type: none when the set is empty or does not start with '@'.
std::vector<el_ext_filter> construct_eventlog_ext_filters(const std::string& filter_set,
		const global_regexp_list& regexps);

// Fills the four patterns of a filter from a global regular expression entry.
void parse_eventlog_ext_filter(const global_regexp& entry, el_ext_filter& filter);

// The fields of an event as the rules match them.
struct eventlog_fields
{
	const char* message;
	const char* severity;
	const char* source;
	const char* event_id;
};

// Combines the rules for one event: -1 when no include or exclude rule
// decided anything, else 1 (send) or 0 (skip).
int evaluate_eventlog_ext_filters(std::vector<el_ext_filter>& filters, const global_regexp_list& regexps,
		const eventlog_fields& fields);

// ---------------------------------------------------------------- reading

// Reads the events after a position, one call at a time, through one of the
// two interfaces.
class eventlog_reader
{
public:
	virtual ~eventlog_reader() = default;

	// Opens the log for the check. May correct lastlogsize (a log that was
	// cleared or emptied).
	virtual int initialize(uint64_t& lastlogsize, std::string& error) = 0;
	// The next event after lastlogsize into record, moving lastlogsize on;
	// found is false (and the result SUCCEED) when there is nothing new.
	// With skip, jumps past the newest record and finds nothing.
	virtual int read_next(uint64_t& lastlogsize, bool skip, eventlog_record& record, bool& found,
			std::string& error) = 0;
	// Closes what initialize() opened.
	virtual void finalize() = 0;
};

std::unique_ptr<eventlog_reader> make_eventlog_reader(eventlog_source& source, const std::string& log);

// ---------------------------------------------------------------- the check

// Delivers one matching event with its message text and severity code.
// SUCCEED when taken, FAIL when refused (the buffer's persistent half is
// full).
using eventlog_sink =
		std::function<int(const eventlog_record& record, const std::string& message, uint16_t severity)>;

// The check of one eventlog[] (ext false) or eventlog_ext[] (ext true) item
// with its parsed parameters, verified first against the thread's global
// regular expressions: at most refresh x maxlines events are sent and four
// times as many examined. lastlogsize_sent receives the position of the last
// value taken and stays unchanged when none was.
int process_eventlog_item(const eventlog_params& params, bool ext, int refresh, const global_regexp_list& regexps,
		eventlog_source& source, log_item_state& item, const eventlog_sink& sink, uint64_t& lastlogsize_sent,
		std::string& error);

#endif
