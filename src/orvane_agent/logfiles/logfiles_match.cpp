// Mapping the file list of the previous check onto the current one: which
// current file continues which old one after a rotation.
#include <cstring>
#include <limits>

#include "logfiles_internal.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// Cells of the largest matrix: beyond this a directory holds far more
// matching files than log rotation produces, and the check fails instead of
// exhausting memory.
constexpr uint64_t max_cells = uint64_t(1) << 28;

// Only the index and 128-bit modes can tell two files apart here. In another mode the default
// makes all pairs equal, so the answer says nothing; is_same_file() and map_copies() therefore
// test the mode before relying on it.
bool same_identity(const logfile& a, const logfile& b, int file_id_mode)
{
	switch (file_id_mode)
	{
		case LOGFILE_ID_INDEX:
			return a.dev == b.dev && a.ino_lo == b.ino_lo;
		case LOGFILE_ID_128:
			return a.dev == b.dev && a.ino_lo == b.ino_lo && a.ino_hi == b.ino_hi;
		default:
			return true;
	}
}

// SUCCEED when the first old.md5size bytes of cur have old's digest.
int leading_bytes_equal(const logfile& old, const logfile& cur, bool& equal, std::string& error)
{
	// The early FAIL returns leave closing to the reader's destructor. Only the path that has a
	// digest closes explicitly, so that a close error is reported.
	logfile_reader reader;
	std::string reason;
	unsigned char digest[16];

	if (SUCCEED != reader.open(cur.filename.c_str(), reason))
	{
		error = orv_format("Cannot open file \"%s\": %s", cur.filename.c_str(), reason.c_str());
		return FAIL;
	}

	// The length hashed is old's, not cur's, because digests over different lengths cannot be
	// compared. With old.md5size 100 and cur.md5size 512, the first 100 bytes of cur are hashed
	// anew.
	if (SUCCEED != logfile_md5(reader, old.md5size, cur.filename.c_str(), digest, error))
		return FAIL;

	if (SUCCEED != reader.close(reason))
	{
		error = orv_format("Cannot close file \"%s\": %s", cur.filename.c_str(), reason.c_str());
		return FAIL;
	}

	equal = 0 == std::memcmp(digest, old.md5buf, sizeof(digest));
	return SUCCEED;
}

// Whether cur holds old's bytes from its start: the digests agree over the
// bytes old's covers.
logfile_same same_content(const logfile& old, const logfile& cur, std::string& error)
{
	// A size of -1 on either side rules out a match. So does a cur whose digest covers fewer
	// bytes: if old's covers 300 and cur's 120, cur cannot be shown to begin with old's bytes.
	if (-1 == old.md5size || -1 == cur.md5size || cur.md5size < old.md5size)
		return logfile_same::different;

	if (old.md5size == cur.md5size)
	{
		return 0 == std::memcmp(old.md5buf, cur.md5buf, sizeof(old.md5buf)) ? logfile_same::same
																			 : logfile_same::different;
	}

	// A digest over no bytes is a prefix of everything, so the file need not be opened.
	// map_copies() skips such old files beforehand, as they would match the first candidate.
	if (0 == old.md5size)
		return logfile_same::same;

	bool equal = false;

	if (SUCCEED != leading_bytes_equal(old, cur, equal, error))
		return logfile_same::error;

	return equal ? logfile_same::same : logfile_same::different;
}

// These characters serve the debug log. The matrix itself holds just '0' and '1'.
char result_char(logfile_same result)
{
	switch (result)
	{
		case logfile_same::same:
			return '1';
		case logfile_same::different:
			return '0';
		case logfile_same::retry:
			return '2';
		default:
			return 'e';
	}
}

size_t ones_in_row(const logfile_old2new& map, size_t row)
{
	size_t n = 0;

	for (size_t col = 0; col < map.cols(); col++)
		n += '1' == map.at(row, col);

	return n;
}

size_t ones_in_col(const logfile_old2new& map, size_t col)
{
	size_t n = 0;

	for (size_t row = 0; row < map.rows(); row++)
		n += '1' == map.at(row, col);

	return n;
}

// Makes (row, col) the sole choice of its row and column by clearing the other cells, except those
// in protected lines. The chosen cell itself is left as it is.
void cross_out(logfile_old2new& map, size_t row, size_t col, const std::vector<char>& protected_rows,
		const std::vector<char>& protected_cols)
{
	for (size_t c = 0; c < map.cols(); c++)
	{
		if (c != col && 0 == protected_cols[c])
			map.at(row, c) = '0';
	}

	for (size_t r = 0; r < map.rows(); r++)
	{
		if (r != row && 0 == protected_rows[r])
			map.at(r, col) = '0';
	}
}
}  // namespace

int logfile_old2new::init(size_t old_count, size_t new_count, std::string& error)
{
	const uint64_t rows = old_count, cols = new_count;

	// The division tests for overflow before the product is formed, and the test for zero rows
	// keeps it from dividing by zero. 16384 by 16384 files is exactly 2^28 cells and passes; 20000
	// by 20000 is 400 million and fails.
	if (0 != rows && (cols > std::numeric_limits<uint64_t>::max() / rows || max_cells < rows * cols))
	{
		error = orv_format("Too many log files to compare: %zu old and %zu new files.", old_count, new_count);
		return FAIL;
	}

	rows_ = old_count;
	cols_ = new_count;
	cells_.assign(static_cast<size_t>(rows * cols), '0');

	return SUCCEED;
}

// Gives the lowest matching column, or -1 for a row without a match. A caller that converts the
// result to an unsigned index must rule out -1 first.
int logfile_old2new::first_in_row(size_t row) const
{
	for (size_t col = 0; col < cols_; col++)
	{
		if ('1' == at(row, col))
			return static_cast<int>(col);
	}

	return -1;
}

// The tests run from cheap to costly: identity, then time and size, then digests, which may need
// the file read. An error can come only from that last step.
logfile_same is_same_file(logfile& old, const logfile& cur, int file_id_mode, std::string& error)
{
	if ((LOGFILE_ID_INDEX == file_id_mode || LOGFILE_ID_128 == file_id_mode) &&
			!same_identity(old, cur, file_id_mode))
	{
		return logfile_same::different;
	}

	// A log that continues neither shrinks nor gets an older modification time, so either one
	// marks another file.
	if (old.mtime > cur.mtime || old.size > cur.size)
		return logfile_same::different;

	// A newer time with an unchanged size is ambiguous: the size may follow later, or the file was
	// rewritten to the same length. With size 500 on both sides and times 100 and 105, the answer
	// is retry while mtime_retry is 0 and different once it is set.
	if (old.size == cur.size && old.mtime < cur.mtime)
	{
		if (0 != old.mtime_retry)
		{
			orv_log(LOG_LEVEL_WARNING,
					"after changing modification time the size of log file \"%s\" still has not been updated,"
					" consider it to be a new file",
					cur.filename.c_str());
			return logfile_same::different;
		}

		orv_log(LOG_LEVEL_WARNING,
				"the modification time of log file \"%s\" has been updated without changing its size,"
				" try checking again later",
				cur.filename.c_str());
		return logfile_same::retry;
	}

	return same_content(old, cur, error);
}

// Compares each old file with each new one and records the matches. It also updates mtime_retry in
// old_list, which is why that list is not const. After FAIL the matrix is only partly filled.
int setup_old2new(logfile_old2new& map, std::vector<logfile>& old_list, const std::vector<logfile>& new_list,
		int file_id_mode, std::string& error)
{
	if (SUCCEED != map.init(old_list.size(), new_list.size(), error))
		return FAIL;

	for (size_t i = 0; i < old_list.size(); i++)
	{
		logfile& old = old_list[i];

		for (size_t j = 0; j < new_list.size(); j++)
		{
			const logfile_same result = is_same_file(old, new_list[j], file_id_mode, error);

			orv_log(LOG_LEVEL_DEBUG, "setup_old2new: is_same_file(%s, %s) = %c", old.filename.c_str(),
					new_list[j].filename.c_str(), result_char(result));

			switch (result)
			{
				case logfile_same::same:
					map.at(i, j) = '1';

					if (0 != old.mtime_retry)
					{
						orv_log(LOG_LEVEL_DEBUG,
								"the size of log file \"%s\" has been updated since modification time change,"
								" consider it to be the same file",
								old.filename.c_str());
						old.mtime_retry = 0;
					}
					break;
				case logfile_same::different:
					map.at(i, j) = '0';
					break;
				case logfile_same::retry:
					// The flag has to stay with the old entry: it makes is_same_file() answer
					// different, not retry, if the size still has not changed. The cleared error
					// sets this FAIL apart from one that carries a message.
					old.mtime_retry = 1;
					error.clear();
					return FAIL;
				default:
					return FAIL;
			}
		}
	}

	return SUCCEED;
}

// Second pass, run on a matrix that already holds the direct matches. It sets a '1' only where
// both the row and the column are empty, so it adds no ambiguity for resolve_old2new() to settle.
int map_copies(logfile_old2new& map, const std::vector<logfile>& old_list, const std::vector<logfile>& new_list,
		int file_id_mode, std::string& error)
{
	if (LOGFILE_ID_INDEX != file_id_mode && LOGFILE_ID_128 != file_id_mode)
		return SUCCEED;

	// The list's size stands for "none". The highest positive seq wins and the earlier entry keeps
	// a tie: seq values 0, 2, 1 give index 1.
	size_t followed = old_list.size();

	for (size_t i = 0; i < old_list.size(); i++)
	{
		if (0 < old_list[i].seq && (followed == old_list.size() || old_list[i].seq > old_list[followed].seq))
			followed = i;
	}

	for (size_t i = 0; i < old_list.size(); i++)
	{
		const logfile& old = old_list[i];

		if (0 != ones_in_row(map, i) || 0 == old.processed_size || 0 >= old.md5size)
			continue;

		bool identity_kept = false;

		for (const logfile& cur : new_list)
			identity_kept = identity_kept || same_identity(old, cur, file_id_mode);

		// A copy is looked for when the file's own identity now holds other
		// content (it was truncated), or when the file being followed is gone.
		if (!identity_kept && i != followed)
			continue;

		for (size_t j = 0; j < new_list.size(); j++)
		{
			const logfile& cur = new_list[j];
			bool known = false;

			// A new file whose identity was already in the old list is no fresh copy, whatever its
			// content.
			for (const logfile& other : old_list)
				known = known || same_identity(other, cur, file_id_mode);

			if (known || 0 != ones_in_col(map, j) || cur.size < old.size || cur.mtime < old.mtime)
				continue;

			const logfile_same result = same_content(old, cur, error);

			if (logfile_same::error == result)
				return FAIL;

			if (logfile_same::same == result)
			{
				orv_log(LOG_LEVEL_DEBUG, "log file \"%s\" continues in its copy \"%s\"", old.filename.c_str(),
						cur.filename.c_str());
				map.at(i, j) = '1';
				break;
			}
		}
	}

	return SUCCEED;
}

// Leaves at most one '1' in each row and column. Pairs that are unique both ways are protected
// first; the remaining old files then take their first free match in turn. If two old and two new
// files all match, old 0 gets new 0 and old 1 gets new 1.
void resolve_old2new(logfile_old2new& map)
{
	const size_t rows = map.rows(), cols = map.cols();
	bool unique = true;

	for (size_t i = 0; i < rows && unique; i++)
		unique = 2 > ones_in_row(map, i);

	for (size_t j = 0; j < cols && unique; j++)
		unique = 2 > ones_in_col(map, j);

	if (unique)
		return;

	orv_log(LOG_LEVEL_DEBUG, "resolve_old2new(): non-unique mapping");

	std::vector<char> protected_rows(rows, 0), protected_cols(cols, 0);

	for (size_t i = 0; i < rows; i++)
	{
		if (1 != ones_in_row(map, i))
			continue;

		const size_t j = static_cast<size_t>(map.first_in_row(i));

		if (1 == ones_in_col(map, j))
		{
			protected_rows[i] = 1;
			protected_cols[j] = 1;
		}
	}

	// With more old files than new, the newest old files are served first.
	const bool backwards = rows > cols;

	for (size_t n = 0; n < rows; n++)
	{
		// Backwards, both loops run from the end. With three old and two new files that all match,
		// old 2 takes new 1, old 1 takes new 0, and old 0 is left without a successor.
		const size_t i = backwards ? rows - 1 - n : n;

		if (0 != protected_rows[i])
			continue;

		for (size_t m = 0; m < cols; m++)
		{
			const size_t j = backwards ? cols - 1 - m : m;

			if ('1' == map.at(i, j) && 0 == protected_cols[j])
			{
				cross_out(map, i, j, protected_rows, protected_cols);
				break;
			}
		}
	}
}
