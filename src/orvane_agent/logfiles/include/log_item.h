// What the active-checks client keeps for a log kind of item (log[],
// logrt[], eventlog[], eventlog_ext[]) and the log and event log engines
// work on in place: the state that carries one check over to the next, and
// how the parse of the item's key ended. The parameters themselves are the
// engines' own (logfiles.h, eventlog/eventlog.h).
#ifndef ORVANE_AGENT_LOG_ITEM_H
#define ORVANE_AGENT_LOG_ITEM_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvregexp.h"

// How files are told apart: not at all (size, time and digest only), by
// volume serial number and 64-bit file index (the native build: device and
// inode), or by volume serial number and 128-bit file id.
constexpr int LOGFILE_ID_NONE = 0, LOGFILE_ID_INDEX = 1, LOGFILE_ID_128 = 2;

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

// What an item keeps from one check to the next. The position is also the
// server's: every value carries it, and the list of checks hands it back.
// Event logs use lastlogsize (a record number) and skip_old_data only.
struct log_item_state
{
	uint64_t lastlogsize = 0;  // how far the item has read: a byte offset, or a record number
	int64_t mtime = 0;             // logrt[]: files modified earlier are not looked at
	unsigned char skip_old_data = 0;  // the first check starts at the end
	int large_record = 0;      // 1 while the rest of an over-long record is skipped
	int file_id_mode = LOGFILE_ID_NONE;
	int suppressed_errors = 0; // consecutive failed checks not yet reported
	std::vector<logfile> logfiles;  // the file list of the previous check
};

// How the parse of a key ended. The key is parsed once, when a list names
// the item or changes its key; the global regular expressions come with
// every list, so the patterns that may name one are looked up at each check.
struct log_key_parse
{
	// Set when the key is wrong: what each of its checks reports.
	std::optional<std::string> error;
	// The patterns read before any error, in parameter order.
	std::vector<std::string> references;

	// SUCCEED when the key is right and each pattern that names a global
	// regular expression names one of regexps. Else FAIL with the message
	// for the user: the first failure in parameter order.
	int verify(const global_regexp_list& regexps, std::string& message) const;
};

#endif
