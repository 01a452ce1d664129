// Log file monitoring: the log[] and logrt[] items. A log[] item follows one
// file, a logrt[] item every file of one directory whose name matches a
// pattern (the current log and its rotated generations). Matching lines go
// out as values that carry the position after the line, and every check
// continues exactly where the previous one stopped: across checks through
// the file list the item keeps, across rotation through file identity, size,
// modification time and a digest of the first bytes, and across agent
// restarts through the position that the server hands back.
//
// The engine knows nothing of the network: values leave through a callback,
// and it works in place on the item's state (log_item.h), which the
// active-checks client keeps in the item's record.
#ifndef ORVANE_AGENT_LOGFILES_H
#define ORVANE_AGENT_LOGFILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "log_item.h"
#include "orvregexp.h"

// Bytes at the start of a file that its digest covers.
constexpr int LOGFILE_MD5_MAX = 512;

// The parameters of a log[] or logrt[] key.
struct logfile_params
{
	log_key_parse parse;   // how the parse ended: the fields below are read up to any error
	std::string file;      // log[]: the path; logrt[]: a path whose last part is a name pattern
	std::string pattern;   // line pattern or "@name"; empty matches every line
	std::string encoding;  // upper-cased; empty: bytes as they are
	int maxlines = 0;      // lines sent per second of update interval
	bool skip = false;     // mode "skip": a new item starts at the end
	std::string output_template;
};

// Lines that may still be sent and analysed in this check.
struct logfile_budget
{
	int64_t send = 0;
	int64_t analyse = 0;
};

// Delivers one matching line (or its template output) with the position
// after the line and the item's mtime. SUCCEED when the value was taken,
// FAIL when it was refused (the buffer's persistent half is full).
using logfile_sink = std::function<int(const char* value, uint64_t lastlogsize, int64_t mtime)>;

// Parses the parameters of an (alias-resolved) key, once for as long as the
// key stays the same. max_lines_per_second is the maxlines of a key that
// gives none.
logfile_params parse_logfile_key(const char* key, int max_lines_per_second);

// maxlines x refresh lines to send and four times as many to analyse,
// computed in 64 bits and held at the largest value instead of overflowing.
logfile_budget logfile_check_budget(int maxlines, int refresh);

// Lists the files, maps them onto the previous list and reads them in order
// until the budget is used up. Used for log[] too (a list of one file).
// lastlogsize_sent and mtime_sent receive the position of the last value
// taken; they stay unchanged when none was. FAIL with error (which may be
// empty: a file to look at again at the next check).
int process_logrt(bool is_logrt, const logfile_params& params, const global_regexp_list& regexps,
		log_item_state& item, logfile_budget& budget, const logfile_sink& sink, uint64_t& lastlogsize_sent,
		int64_t& mtime_sent, std::string& error);

// The check of one log[] or logrt[] item: its parsed parameters verified
// against the thread's global regular expressions, budgets, the walk, and the
// suppression of the first two consecutive processing failures (logged at
// debug level and reported as success). A parameter error is never
// suppressed.
int process_logfile_item(const logfile_params& params, bool is_logrt, int refresh,
		const global_regexp_list& regexps, log_item_state& item, const logfile_sink& sink,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error);

#endif
