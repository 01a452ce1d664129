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
// and the item's state is a plain record that the active-checks client keeps.
#ifndef ORVANE_AGENT_LOGFILES_H
#define ORVANE_AGENT_LOGFILES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvregexp.h"

// How files are told apart: not at all (size, time and digest only), by
// volume serial number and 64-bit file index (the native build: device and
// inode), or by volume serial number and 128-bit file id.
constexpr int LOGFILE_ID_NONE = 0, LOGFILE_ID_INDEX = 1, LOGFILE_ID_128 = 2;

// Bytes at the start of a file that its digest covers.
constexpr int LOGFILE_MD5_MAX = 512;

// One file of a file list.
struct logfile
{
	std::string filename;  // full path
	int64_t mtime = 0;         // modification time (seconds) when listed
	int mtime_ns = 0;      // and its part below the second: orders files of one second
	int md5size = -1;      // bytes covered by md5buf: min(size, 512); -1 until computed
	int seq = 0;           // order of processing within its check; 0: not processed
	int mtime_retry = 0;   // 1: the mtime changed while the size did not; decided at the next check
	int incomplete = 0;    // 1: the last data has no line end yet
	uint64_t dev = 0;      // volume serial number (native: device)
	uint64_t ino_lo = 0;   // file index (native: inode), or low half of the 128-bit id
	uint64_t ino_hi = 0;   // high half of the 128-bit id, else 0
	uint64_t size = 0;     // size when listed
	uint64_t processed_size = 0;  // bytes analysed
	unsigned char md5buf[16] = {};
};

// What an item keeps from one check to the next, besides the server's copy
// of its position.
struct logfile_item_state
{
	uint64_t lastlogsize = 0;  // offset in the file being read up to which lines are done
	int64_t mtime = 0;             // logrt[]: files modified earlier are not looked at
	unsigned char skip_old_data = 0;  // the first check starts at the end
	int large_record = 0;      // 1 while the rest of an over-long record is skipped
	int file_id_mode = LOGFILE_ID_NONE;
	int suppressed_errors = 0; // consecutive failed checks not yet reported
	std::vector<logfile> logfiles;  // the file list of the previous check
};

// The parameters of a log[] or logrt[] key.
struct logfile_params
{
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

// Parses the parameters of an (alias-resolved) key. FAIL with the message
// for the user.
int parse_logfile_params(const char* key, const global_regexp_list& regexps, int max_lines_per_second,
		logfile_params& params, std::string& error);

// maxlines x refresh lines to send and four times as many to analyse,
// computed in 64 bits and held at the largest value instead of overflowing.
logfile_budget logfile_check_budget(int maxlines, int refresh);

// Lists the files, maps them onto the previous list and reads them in order
// until the budget is used up. Used for log[] too (a list of one file).
// lastlogsize_sent and mtime_sent receive the position of the last value
// taken; they stay unchanged when none was. FAIL with error (which may be
// empty: a file to look at again at the next check).
int process_logrt(bool is_logrt, const logfile_params& params, const global_regexp_list& regexps,
		logfile_item_state& item, logfile_budget& budget, const logfile_sink& sink, uint64_t& lastlogsize_sent,
		int64_t& mtime_sent, std::string& error);

// The check of one log[] or logrt[] item: parameters, budgets, the walk, and
// the suppression of the first two consecutive processing failures (logged
// at debug level and reported as success). A parameter error is never
// suppressed.
int process_logfile_item(const char* key, bool is_logrt, int refresh, int max_lines_per_second,
		const global_regexp_list& regexps, logfile_item_state& item, const logfile_sink& sink,
		uint64_t& lastlogsize_sent, int64_t& mtime_sent, std::string& error);

#endif
