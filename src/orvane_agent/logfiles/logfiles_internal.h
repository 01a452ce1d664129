// The steps of log file monitoring, shared by its source files and open to
// the unit tests: file lists, the mapping of a previous list onto the
// current one, and reading one file.
#ifndef ORVANE_AGENT_LOGFILES_INTERNAL_H
#define ORVANE_AGENT_LOGFILES_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logfiles.h"
#include "logfiles_os.h"

// Size of one read: a line longer than this is a large record.
constexpr size_t LOGFILE_READ_BUF_SIZE = 256 * 1024;

// ------------------------------------------------------------ file lists

// Splits str at the byte del_pos: part1 ends with the delimiter, part2 is
// what follows it. FAIL when the delimiter is the last byte or not in str.
int split_string(const char* str, size_t del_pos, std::string& part1, std::string& part2);

// Splits a logrt[] file parameter at the rightmost separator whose left part
// is an existing directory: directory (with its separator) and file name
// pattern. FAIL with the message.
int split_filename(const char* filename, std::string& directory, std::string& format, std::string& error);

// Inserts a file in the list, which is kept by modification time (oldest
// first) and, within the same time, by name in descending byte order, so that
// "app.log.1" comes before "app.log". A path already listed is not added
// again.
void add_logfile(std::vector<logfile>& list, const char* path, const logfile_status& status);

enum class logfile_list_result
{
	ok,
	fail,
	no_file  // the file or any matching file is missing: error holds why (log[]) or nothing (logrt[])
};

// Builds the current file list with digests and identities, and sets
// file_id_mode from the volume. logrt[] lists the files modified at or after
// mtime and, when there is one of those, the files of old_list that are
// older but unchanged (same path, size and time).
logfile_list_result make_logfile_list(bool is_logrt, const char* file_param, int64_t mtime,
		const std::vector<logfile>& old_list, int& file_id_mode, std::vector<logfile>& list, std::string& error);

// MD5 of the first length bytes of an open file, read from offset 0. FAIL
// with the message.
int logfile_md5(logfile_reader& reader, int length, const char* path, unsigned char digest[16],
		std::string& error);

// One file list entry as the debug log shows it.
void log_logfile_list(const std::vector<logfile>& list);

// ------------------------------------------------------------ mapping

enum class logfile_same
{
	different,
	same,
	retry,  // the mtime changed without the size: look again at the next check
	error
};

// Whether an old entry and a current one may be the same file.
logfile_same is_same_file(logfile& old, const logfile& cur, int file_id_mode, std::string& error);

// The old-to-new matrix: one row per old file, one column per current file,
// each cell '1' when the two may be the same file.
class logfile_old2new
{
public:
	// FAIL when the table would be larger than the agent is willing to hold.
	int init(size_t old_count, size_t new_count, std::string& error);
	char& at(size_t row, size_t col) { return cells_[row * cols_ + col]; }
	char at(size_t row, size_t col) const { return cells_[row * cols_ + col]; }
	size_t rows() const { return rows_; }
	size_t cols() const { return cols_; }
	// The first column of a row holding '1', or -1.
	int first_in_row(size_t row) const;

private:
	size_t rows_ = 0, cols_ = 0;
	std::vector<char> cells_;
};

// Fills the matrix. FAIL on an error, and at once (with an empty error) when a
// file must be looked at again at the next check.
int setup_old2new(logfile_old2new& map, std::vector<logfile>& old_list, const std::vector<logfile>& new_list,
		int file_id_mode, std::string& error);

// A file that was copied (copy-truncate, or a copy and a delete) gets a new
// identity and would be read again from its start: an old file that no
// current file continues under its own identity is mapped onto a current file
// of an identity new to the list whose size, time and leading bytes show it to
// be that file's copy. Only with file identities.
int map_copies(logfile_old2new& map, const std::vector<logfile>& old_list, const std::vector<logfile>& new_list,
		int file_id_mode, std::string& error);

// Makes a mapping one-to-one where it is not.
void resolve_old2new(logfile_old2new& map);

// ------------------------------------------------------------ reading

// What reading one file needs besides the file and its position.
struct logfile_reading
{
	const logfile_params& params;
	const global_regexp_list& regexps;
	const logfile_sink& sink;
	bool is_logrt;
	int file_id_mode;
	logfile_budget& budget;
	unsigned char& skip_old_data;
	int& large_record;
	uint64_t& lastlogsize_sent;
	int64_t& mtime_sent;
	// Set when this check must end after the file: a value was refused, or
	// the path no longer names the listed file.
	bool stop = false;
	// a line's match gave up at its time limit: the check fails, and the
	// line is read again by a later one
	bool match_timed_out = false;
};

// Reads one file from lastlogsize on, moving lastlogsize past every line
// analysed; for logrt[] mtime becomes the file's modification time. FAIL with
// the message.
int process_log(logfile_reading& r, logfile& file, uint64_t& lastlogsize, int64_t& mtime, std::string& error);

#endif
