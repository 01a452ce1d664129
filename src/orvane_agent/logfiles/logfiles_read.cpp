// Reading one log file from a position: lines, their ends in the file's
// encoding, matching, and the position that moves past every line analysed.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>

#include "logfiles_internal.h"
#include "orvcommon.h"
#include "orvlog.h"

namespace
{
// One read buffer per thread, made on first use and kept for the thread's
// life.
char* thread_read_buffer()
{
	thread_local std::vector<char> buffer;

	if (buffer.empty())
		buffer.resize(LOGFILE_READ_BUF_SIZE + 1);

	return buffer.data();
}

// Line ends in a chunk. A LF ends a line, so does a CR LF pair (the line
// ends at the CR) and a lone CR. Wider encodings are scanned in steps of
// their unit from the start of the chunk.
class line_scanner
{
public:
	explicit line_scanner(const orv_line_end& le) : le_(le) {}

	size_t unit() const { return le_.unit; }

	// The next line end at or after from: end is where it starts, next where
	// the following line starts.
	bool find(const char* buf, size_t from, size_t size, size_t& end, size_t& next) const
	{
		return 1 == le_.unit ? find_bytes(buf, from, size, end, next) : find_units(buf, from, size, end, next);
	}

	bool is_cr(const char* p) const { return 0 == std::memcmp(p, le_.cr.data(), le_.unit); }
	bool is_lf(const char* p) const { return 0 == std::memcmp(p, le_.lf.data(), le_.unit); }

private:
	static bool find_bytes(const char* buf, size_t from, size_t size, size_t& end, size_t& next)
	{
		const char* p = buf + from;
		const auto* lf = static_cast<const char*>(std::memchr(p, '\n', size - from));
		const char* limit = nullptr != lf ? lf : buf + size;
		const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(limit - p)));

		if (nullptr != cr)
		{
			end = static_cast<size_t>(cr - buf);
			next = end + 1;

			if (next < size && '\n' == buf[next])
				next++;

			return true;
		}

		if (nullptr == lf)
			return false;

		end = static_cast<size_t>(lf - buf);
		next = end + 1;
		return true;
	}

	bool find_units(const char* buf, size_t from, size_t size, size_t& end, size_t& next) const
	{
		const size_t unit = le_.unit;

		for (size_t i = from; i + unit <= size; i += unit)
		{
			if (is_lf(buf + i))
			{
				end = i;
				next = i + unit;
				return true;
			}

			if (is_cr(buf + i))
			{
				end = i;
				next = i + unit;

				if (next + unit <= size && is_lf(buf + next))
					next += unit;

				return true;
			}
		}

		return false;
	}

	orv_line_end le_;
};

// Where lines that may match are in a chunk: the first place at or after a
// position where one of the texts that every match needs starts. A line
// that holds none of them is passed over unmatched, as matching would find
// nothing in it; the search runs over the whole chunk, not line by line.
class line_candidates
{
public:
	explicit line_candidates(const match_literals& literals) : decisive_(literals.decisive)
	{
		for (const match_literal& literal : literals.texts)
			finders_.emplace_back(literal.text, literal.fold_case);

		found_.assign(finders_.size(), unknown);
	}

	// A line that holds a text (and no NUL byte) matches as a whole.
	bool decisive() const { return decisive_; }

	// The chunk was read anew.
	void forget() { std::fill(found_.begin(), found_.end(), unknown); }

	// The first candidate position in buf[from, size), or size.
	size_t next(const char* buf, size_t from, size_t size)
	{
		size_t first = size;

		for (size_t i = 0; i < finders_.size(); i++)
		{
			if (unknown == found_[i] || (found_[i] < from && size != found_[i]))
			{
				const size_t at = finders_[i].find(std::string_view(buf + from, size - from));

				found_[i] = std::string_view::npos == at ? size : from + at;
			}

			first = std::min(first, found_[i]);
		}

		return first;
	}

private:
	static constexpr size_t unknown = SIZE_MAX;
	bool decisive_;
	std::vector<orv_text_finder> finders_;
	std::vector<size_t> found_;
};

// Whether buf[i] of a one-byte encoding ends a line: a LF, or a CR that no
// LF follows (a CR LF pair ends at its LF).
bool ends_line(const char* buf, size_t i)
{
	return '\n' == buf[i] || ('\r' == buf[i] && '\n' != buf[i + 1]);
}

// The line ends in buf[from, to) of a one-byte encoding: LF, CR LF (once)
// and a lone CR; a CR whose LF is at to counts, to must not be the chunk's
// end. Log files seldom hold a CR: without one the LFs are counted.
size_t count_line_ends(const char* buf, size_t from, size_t to)
{
	size_t n = 0;

	if (nullptr == std::memchr(buf + from, '\r', to - from))
		return orv_count_byte(std::string_view(buf + from, to - from), '\n');

	for (size_t i = from; i < to; i++)
		n += ends_line(buf, i);

	return n;
}

// The position just after the count-th line end from from; the chunk holds
// at least that many before its last byte.
size_t after_line_ends(const char* buf, size_t from, size_t count)
{
	size_t i = from;

	for (; 0 < count; i++)
		count -= ends_line(buf, i);

	return i;
}

// The start of the line that holds position at: just after the last line
// end before it, and not before from.
size_t line_start_of(const char* buf, size_t from, size_t at)
{
	while (at > from && '\n' != buf[at - 1] && '\r' != buf[at - 1])
		at--;

	return at;
}

// Matches one line (or the first part of a large record) and hands a match
// on. The line is terminated in place (the read buffer has a byte to spare
// after a full read) unless it is converted. FAIL when the value was refused.
int analyse_line(logfile_reading& r, char* data, size_t size, uint64_t after, int64_t mtime, bool large_record,
		bool known_match = false)
{
	std::string converted;
	const char saved = data[size];
	const char* text = data;

	if (r.params.encoding.empty())
	{
		data[size] = '\0';
	}
	else
	{
		converted = convert_to_utf8(data, size, r.params.encoding);
		text = converted.c_str();
	}

	if (large_record)
	{
		const std::string_view shown(text);

		orv_log(LOG_LEVEL_WARNING,
				"Logfile contains a large record: \"%.*s\" (showing only the first 64 characters). Only the first"
				" 256 kB will be analyzed, the rest will be ignored while Orvane agent is running.",
				static_cast<int>(orv_utf8_prefix_bytes(shown, 64)), shown.data());
	}

	std::string output;
	int matched = SUCCEED;

	if (known_match)
		output = text;
	else
	{
		matched = match_pattern_ex(r.regexps, text, r.params.pattern.c_str(), 1, r.params.output_template.c_str(),
				&output);
	}

	data[size] = saved;

	if (regexp_timed_out())
	{
		r.match_timed_out = true;
		return FAIL;
	}

	if (SUCCEED == matched)
	{
		if (SUCCEED != r.sink(output.c_str(), after, mtime))
			return FAIL;

		r.lastlogsize_sent = after;

		if (r.is_logrt)
			r.mtime_sent = mtime;

		r.budget.send--;
	}

	r.budget.analyse--;

	return SUCCEED;
}

// Ends the reading at a line that analyse_line() did not pass: a refused
// value stops the check quietly, a match that gave up fails it.
int line_refused(logfile_reading& r, std::string& error)
{
	r.stop = true;

	if (!r.match_timed_out)
		return SUCCEED;

	error = "Timeout while processing item.";
	return FAIL;
}

bool budget_left(const logfile_reading& r)
{
	return 0 < r.budget.send && 0 < r.budget.analyse;
}

// Whether the position was left just after a CR: a LF that follows it in
// the file completes that line end and is no line of its own.
int ends_after_cr(logfile_reader& reader, const line_scanner& scanner, uint64_t position, char* buf, bool& after_cr,
		std::string& error)
{
	std::string reason;
	const size_t unit = scanner.unit();

	after_cr = false;

	if (position < unit)
		return SUCCEED;

	if (-1 == reader.seek(position - unit, reason))
	{
		error = orv_format("Cannot set position to %" PRIu64 " in file: %s", position - unit, reason.c_str());
		return FAIL;
	}

	const int64_t got = reader.read(buf, unit, reason);

	if (-1 == got)
	{
		error = orv_format("Cannot read from file: %s", reason.c_str());
		return FAIL;
	}

	after_cr = static_cast<int64_t>(unit) == got && scanner.is_cr(buf);

	// A whole unit read leaves the file at the position again.
	if (static_cast<int64_t>(unit) != got && -1 == reader.seek(position, reason))
	{
		error = orv_format("Cannot set position to %" PRIu64 " in file: %s", position, reason.c_str());
		return FAIL;
	}

	return SUCCEED;
}

int read_lines(logfile_reading& r, logfile_reader& reader, logfile& file, uint64_t& lastlogsize, int64_t mtime,
		std::string& error)
{
	if (0 >= r.budget.analyse)
		return SUCCEED;

	const line_scanner scanner(orv_line_end_bytes(r.params.encoding));
	const size_t unit = scanner.unit();
	char* buf = thread_read_buffer();
	std::optional<line_candidates> candidates;

	// Lines are searched as they are in the file only when they are matched
	// as they are.
	if (r.params.encoding.empty() && 1 == unit)
	{
		auto literals = match_pattern_literals(r.regexps, r.params.pattern.c_str(), 1,
				r.params.output_template.c_str());

		// A text with a line end in it can start inside a CR LF pair.
		if (literals && std::none_of(literals->texts.begin(), literals->texts.end(), [](const match_literal& literal) {
				return std::string::npos != literal.text.find_first_of("\r\n");
			}))
		{
			candidates.emplace(*literals);
		}
	}

	std::string reason;
	bool after_cr = false;

	if (SUCCEED != ends_after_cr(reader, scanner, lastlogsize, buf, after_cr, error))
		return FAIL;

	// Every round starts where the file stands: at lastlogsize, where the
	// caller put it and each round leaves it.
	while (0 < r.budget.send)
	{
		const uint64_t base = lastlogsize;
		const int64_t got = reader.read(buf, LOGFILE_READ_BUF_SIZE, reason);

		if (-1 == got)
		{
			r.large_record = 0;
			error = orv_format("Cannot read from file: %s", reason.c_str());
			return FAIL;
		}

		if (0 == got)
			break;

		const auto n = static_cast<size_t>(got);
		size_t start = 0, end, next;

		if (after_cr && unit <= n && scanner.is_lf(buf))
		{
			start = unit;
			lastlogsize = base + unit;
		}

		after_cr = false;

		if (!scanner.find(buf, start, n, end, next))
		{
			file.incomplete = 1;

			// The partial line is read again once it is complete.
			if (LOGFILE_READ_BUF_SIZE > n)
				return SUCCEED;

			if (0 == r.large_record)
			{
				if (!budget_left(r))
					return SUCCEED;

				if (SUCCEED != analyse_line(r, buf + start, n - start, base + n, mtime, true))
					return line_refused(r, error);

				r.large_record = 1;
			}

			lastlogsize = base + n;
			continue;
		}

		size_t line_start = start;

		if (candidates)
			candidates->forget();

		do
		{
			file.incomplete = 0;

			if (!budget_left(r))
				return SUCCEED;

			const uint64_t after = base + next;
			const size_t candidate = candidates ? candidates->next(buf, line_start, n) : line_start;

			if (next <= candidate && 0 == r.large_record)
			{
				// No line before the candidate's can match: as many as the
				// budget allows are passed over at once, the rest one by one.
				// Without a candidate the chunk's last line is left to the
				// line-by-line step, which knows about a CR at the chunk's end.
				const size_t skip_to = line_start_of(buf, line_start, n == candidate ? n - 1 : candidate);
				const size_t lines = count_line_ends(buf, line_start, skip_to);

				if (0 < lines)
				{
					size_t to = skip_to, passed = lines;

					// The budget ends first: just after its last line.
					if (static_cast<size_t>(r.budget.analyse) < lines)
					{
						passed = static_cast<size_t>(r.budget.analyse);
						to = after_line_ends(buf, line_start, passed);
					}

					r.budget.analyse -= static_cast<int>(passed);
					lastlogsize = base + to;
					line_start = to;
					continue;
				}

				r.budget.analyse--;
			}
			else if (0 != r.large_record)
			{
				// The rest of a large record: passed over unmatched.
				r.large_record = 0;
				r.budget.analyse--;
			}
			else if (SUCCEED != analyse_line(r, buf + line_start, end - line_start, after, mtime, false,
					candidates && candidates->decisive() && candidate < end &&
					nullptr == std::memchr(buf + line_start, '\0', end - line_start)))
			{
				// Refused: the line is read again by a later check, and no line
				// after it may move the position past it.
				return line_refused(r, error);
			}

			lastlogsize = after;
			after_cr = next == n && next - end == unit && scanner.is_cr(buf + end);
			line_start = next;
		} while (scanner.find(buf, line_start, n, end, next));

		if (line_start < n)
			file.incomplete = 1;

		if (-1 == reader.seek(lastlogsize, reason))
		{
			error = orv_format("Cannot set position to %" PRIu64 " in file: %s", lastlogsize, reason.c_str());
			return FAIL;
		}

		if (0 >= r.budget.analyse)
			break;
	}

	return SUCCEED;
}

// Whether the open file is still the one that was listed: its identity and
// leading bytes. A rotation between the listing and now gives the path to
// another file.
int is_listed_file(logfile_reader& reader, const logfile& file, int file_id_mode, bool& listed, std::string& error)
{
	uint64_t dev, ino_lo, ino_hi;

	listed = false;

	if (LOGFILE_ID_NONE != file_id_mode)
	{
		if (SUCCEED != reader.identity(file.filename.c_str(), file_id_mode, dev, ino_lo, ino_hi, error))
			return FAIL;

		if (dev != file.dev || ino_lo != file.ino_lo || ino_hi != file.ino_hi)
			return SUCCEED;
	}

	if (0 < file.md5size)
	{
		unsigned char digest[16];
		std::string reason;

		// A file now shorter than its digest's bytes has been truncated.
		if (SUCCEED != logfile_md5(reader, file.md5size, file.filename.c_str(), digest, reason))
			return SUCCEED;

		if (0 != std::memcmp(digest, file.md5buf, sizeof(digest)))
			return SUCCEED;
	}

	listed = true;
	return SUCCEED;
}

// A file listed while shorter than the digest's 512 bytes: the digest grows
// with what has been read of it, so that a later truncation and rewrite is
// still told from the file that was read (the listed digest of a file listed
// empty proves nothing). Taken only while the bytes it covered are unchanged.
void extend_digest(logfile_reader& reader, logfile& file, uint64_t processed)
{
	if (0 > file.md5size || LOGFILE_MD5_MAX <= file.md5size || processed <= static_cast<uint64_t>(file.md5size))
		return;

	const int length = LOGFILE_MD5_MAX < processed ? LOGFILE_MD5_MAX : static_cast<int>(processed);
	unsigned char listed[16], extended[16];
	std::string reason;

	if (SUCCEED != logfile_md5(reader, file.md5size, file.filename.c_str(), listed, reason) ||
			0 != std::memcmp(listed, file.md5buf, sizeof(listed)) ||
			SUCCEED != logfile_md5(reader, length, file.filename.c_str(), extended, reason))
	{
		return;
	}

	file.md5size = length;
	std::memcpy(file.md5buf, extended, sizeof(extended));
}

int read_file(logfile_reading& r, logfile_reader& reader, logfile& file, uint64_t& lastlogsize, int64_t& mtime,
		std::string& error)
{
	const char* path = file.filename.c_str();
	logfile_status status;
	std::string reason;
	bool listed;

	// The file is opened first and its status read from the open file: one
	// opening instead of two. A file that cannot be opened is looked at by
	// its path, so that one that is gone is told from one that cannot be
	// opened, as when the status came first.
	if (SUCCEED != reader.open(path, reason))
	{
		std::string why;

		if (SUCCEED != logfile_stat(path, status, why))
			error = orv_format("Cannot obtain information for file \"%s\": %s", path, why.c_str());
		else
			error = orv_format("Cannot open file \"%s\": %s", path, reason.c_str());

		return FAIL;
	}

	if (SUCCEED != reader.status(status, reason))
	{
		error = orv_format("Cannot obtain information for file \"%s\": %s", path, reason.c_str());
		return FAIL;
	}

	if (SUCCEED != is_listed_file(reader, file, r.file_id_mode, listed, error))
		return FAIL;

	if (!listed)
	{
		// The next check lists the files again and finds where this one went.
		orv_log(LOG_LEVEL_DEBUG, "log file '%s' has been replaced since it was listed, checking again later", path);
		r.stop = true;
		return SUCCEED;
	}

	if (r.is_logrt)
		mtime = status.mtime;

	if (lastlogsize == status.size)
	{
		r.skip_old_data = 0;
		return SUCCEED;
	}

	uint64_t start = lastlogsize;

	if (0 != r.skip_old_data)
	{
		start = status.size;
		orv_log(LOG_LEVEL_DEBUG, "skipping old data in filename:'%s' to lastlogsize:%" PRIu64, path, start);
	}

	// A position beyond the end: the file was truncated.
	if (start > status.size)
		start = 0;

	if (-1 == reader.seek(start, reason))
	{
		error = orv_format("Cannot set position to %" PRIu64 " in file \"%s\": %s", start, path, reason.c_str());
		return FAIL;
	}

	lastlogsize = start;
	r.skip_old_data = 0;

	if (SUCCEED != read_lines(r, reader, file, lastlogsize, mtime, error))
		return FAIL;

	extend_digest(reader, file, lastlogsize);
	return SUCCEED;
}
}  // namespace

int process_log(logfile_reading& r, logfile& file, uint64_t& lastlogsize, int64_t& mtime, std::string& error)
{
	const char* path = file.filename.c_str();

	orv_log(LOG_LEVEL_DEBUG, "In %s() filename:'%s' lastlogsize:%" PRIu64 " mtime:%" PRId64 "", __func__, path, lastlogsize,
			mtime);

	logfile_reader reader;
	int ret = read_file(r, reader, file, lastlogsize, mtime, error);

	if (reader.is_open())
	{
		std::string reason;

		if (SUCCEED != reader.close(reason) && SUCCEED == ret)
		{
			error = orv_format("Cannot close file \"%s\": %s", path, reason.c_str());
			ret = FAIL;
		}
	}

	orv_log(LOG_LEVEL_DEBUG, "End of %s() filename:'%s' lastlogsize:%" PRIu64 " mtime:%" PRId64 " ret:%s", __func__, path,
			lastlogsize, mtime, orv_result_text(ret));

	return ret;
}
