// The buffer file on SQLite: opening it whatever state the last run left it
// in, the grouped writes, and the oldest values going first past its size or
// age.
#include "value_store.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#include "orvlog.h"

namespace
{
// One table of values for every server, in the order they arrived; the list
// of checks and the log positions by server. The values have no index but
// their order: each server's reads and removals start at the first value
// that can still be its own, so an index would only cost every write.
constexpr const char* schema =
		"CREATE TABLE IF NOT EXISTS value("
		"id INTEGER PRIMARY KEY AUTOINCREMENT, server TEXT NOT NULL, host TEXT NOT NULL, key TEXT NOT NULL,"
		"value TEXT, source TEXT, state INTEGER NOT NULL, lastlogsize INTEGER NOT NULL, mtime INTEGER NOT NULL,"
		"timestamp INTEGER NOT NULL, severity INTEGER NOT NULL, eventid INTEGER NOT NULL,"
		"clock INTEGER NOT NULL, ns INTEGER NOT NULL, flags INTEGER NOT NULL);"
		"CREATE TABLE IF NOT EXISTS sent(server TEXT PRIMARY KEY, last_id INTEGER NOT NULL);"
		"CREATE TABLE IF NOT EXISTS check_list(server TEXT PRIMARY KEY, list TEXT NOT NULL);"
		"CREATE TABLE IF NOT EXISTS position(server TEXT NOT NULL, key TEXT NOT NULL,"
		"lastlogsize INTEGER NOT NULL, mtime INTEGER NOT NULL, PRIMARY KEY(server, key));";

// A write-ahead log over this size is cut back after its checkpoint.
constexpr int64_t wal_size_limit = 4 * 1024 * 1024;

class statement
{
public:
	statement(sqlite3* db, const char* sql)
	{
		rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
		prepared_ = SQLITE_OK == rc_;
	}
	// One of the store's prepared statements, kept for the next use.
	explicit statement(sqlite3_stmt* kept)
		: st_(kept), rc_(nullptr != kept ? SQLITE_OK : SQLITE_ERROR), prepared_(nullptr != kept), owned_(false)
	{
	}
	~statement()
	{
		if (owned_)
			sqlite3_finalize(st_);
		else
			reset();
	}
	statement(const statement&) = delete;
	statement& operator=(const statement&) = delete;

	bool ok() const { return prepared_; }
	// The last step's result, or the preparation's.
	int rc() const { return rc_; }
	sqlite3_stmt* get() { return st_; }
	void text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
	void optional_text(int i, const std::optional<std::string>& s)
	{
		if (s)
			text(i, *s);
		else
			sqlite3_bind_null(st_, i);
	}
	void integer(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
	int step() { return rc_ = sqlite3_step(st_); }
	void reset()
	{
		sqlite3_reset(st_);
		sqlite3_clear_bindings(st_);
	}
	int64_t column(int i) { return sqlite3_column_int64(st_, i); }
	// Into a text that keeps its room from the last use.
	void column_into(int i, std::string& out)
	{
		const unsigned char* t = sqlite3_column_text(st_, i);

		out.assign(nullptr != t ? reinterpret_cast<const char*>(t) : "",
				static_cast<size_t>(sqlite3_column_bytes(st_, i)));
	}
	void column_into(int i, std::optional<std::string>& out)
	{
		if (SQLITE_NULL == sqlite3_column_type(st_, i))
		{
			out.reset();
			return;
		}

		if (!out)
			out.emplace();
		column_into(i, *out);
	}
	std::optional<std::string> column_text(int i)
	{
		if (SQLITE_NULL == sqlite3_column_type(st_, i))
			return std::nullopt;

		const unsigned char* t = sqlite3_column_text(st_, i);

		return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, i)));
	}

private:
	sqlite3_stmt* st_ = nullptr;
	int rc_ = SQLITE_OK;
	bool prepared_ = false;
	bool owned_ = true;
};

int exec(sqlite3* db, const char* sql)
{
	return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

bool damaged(int rc)
{
	const int primary = rc & 0xff;

	return SQLITE_CORRUPT == primary || SQLITE_NOTADB == primary;
}

bool busy(int rc)
{
	const int primary = rc & 0xff;

	return SQLITE_BUSY == primary || SQLITE_LOCKED == primary;
}

int64_t pragma_value(sqlite3* db, const char* sql)
{
	statement st(db, sql);

	return st.ok() && SQLITE_ROW == st.step() ? st.column(0) : -1;
}

// The file's name is UTF-8, as SQLite takes it; on Windows a plain string
// would be read in the system's code page.
std::filesystem::path file_path(const std::string& utf8)
{
	return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// A damaged file and its write-ahead log go aside under a name with the time,
// so that an administrator can still look at them.
std::string move_aside(const std::string& path, std::string& error)
{
	const std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
	std::error_code ec;

	std::filesystem::rename(file_path(path), file_path(aside), ec);
	if (ec)
	{
		error = ec.message();
		return "";
	}

	for (const char* suffix : {"-wal", "-shm"})
	{
		std::error_code ignored;

		if (std::filesystem::exists(file_path(path + suffix), ignored))
			std::filesystem::rename(file_path(path + suffix), file_path(aside + suffix), ignored);
	}

	return aside;
}
}  // namespace

std::string store_server_key(const char* host, unsigned short port)
{
	return std::string(host) + ":" + std::to_string(port);
}

value_store::~value_store()
{
	for (const auto& [sql, st] : kept_)
		sqlite3_finalize(st);
	sqlite3_close(db_);
}

sqlite3_stmt* value_store::kept(const char* sql)
{
	if (const auto it = kept_.find(sql); kept_.end() != it)
		return it->second;

	sqlite3_stmt* st = nullptr;

	if (SQLITE_OK != sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr))
	{
		sqlite3_finalize(st);
		return nullptr;
	}

	kept_.emplace(sql, st);

	return st;
}

int value_store::exec_kept(const char* sql)
{
	statement st(kept(sql));

	if (!st.ok())
		return sqlite3_errcode(db_);

	const int rc = st.step();

	return SQLITE_DONE == rc || SQLITE_ROW == rc ? SQLITE_OK : rc;
}

value_store_open value_store::open(const value_store_options& options, std::unique_ptr<value_store>& store,
		std::string& message)
{
	std::string damage_note;

	// A second round only after a damaged file went aside.
	for (int round = 0; round < 2; round++)
	{
		std::unique_ptr<value_store> s(new value_store(options));
		int rc = sqlite3_open_v2(options.path.c_str(), &s->db_,
				SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);

		if (SQLITE_OK != rc)
		{
			message = "cannot open buffer file \"" + options.path + "\": " +
					(nullptr != s->db_ ? sqlite3_errmsg(s->db_) : sqlite3_errstr(rc)) +
					"; values are kept in memory only";
			return value_store_open::memory;
		}

		// A file that the system lets only be read is opened for reading.
		if (1 == sqlite3_db_readonly(s->db_, "main"))
		{
			message = "buffer file \"" + options.path + "\" is read-only; values are kept in memory only";
			return value_store_open::memory;
		}

		sqlite3_busy_timeout(s->db_, options.lock_wait_ms);

		// The exclusive lock, taken by the first transaction and held until
		// the store closes, keeps a second agent out; the system releases it
		// when the holder ends, however it ends.
		rc = exec(s->db_, "PRAGMA locking_mode=EXCLUSIVE");
		if (SQLITE_OK == rc)
			rc = exec(s->db_, "PRAGMA journal_mode=WAL");
		if (SQLITE_OK == rc)
			rc = exec(s->db_, "PRAGMA synchronous=FULL");
		// Sent values need not be overwritten on disk; a removal is then a
		// change of a few pages, not a rewrite of them.
		if (SQLITE_OK == rc)
			rc = exec(s->db_, "PRAGMA secure_delete=OFF");
		if (SQLITE_OK == rc)
			rc = exec(s->db_, ("PRAGMA journal_size_limit=" + std::to_string(wal_size_limit)).c_str());
		if (SQLITE_OK == rc)
			rc = exec(s->db_, "BEGIN IMMEDIATE");
		if (SQLITE_OK == rc)
			rc = exec(s->db_, schema);
		if (SQLITE_OK == rc)
			rc = s->load_sent();
		if (SQLITE_OK == rc)
			rc = s->load_counts();
		if (SQLITE_OK == rc)
			rc = exec(s->db_, "COMMIT");

		if (SQLITE_OK == rc)
		{
			const int64_t page_size = pragma_value(s->db_, "PRAGMA page_size");

			if (0 < page_size)
			{
				const int64_t pages = std::max<int64_t>(options.max_bytes / page_size, 16);

				exec(s->db_, ("PRAGMA max_page_count=" + std::to_string(pages)).c_str());
			}

			message = damage_note + "buffer file \"" + options.path + "\" holds " + std::to_string(s->total_) +
					" values";
			store = std::move(s);
			return value_store_open::ready;
		}

		const std::string error = sqlite3_errmsg(s->db_);

		if (busy(rc))
		{
			message = "cannot use buffer file \"" + options.path + "\": it is in use by another running agent";
			return value_store_open::refused;
		}

		if (!damaged(rc) || 0 != round)
		{
			message = "cannot use buffer file \"" + options.path + "\": " + error +
					"; values are kept in memory only";
			return value_store_open::memory;
		}

		s.reset();

		std::string move_error;
		const std::string aside = move_aside(options.path, move_error);

		if (aside.empty())
		{
			message = "buffer file \"" + options.path + "\" is damaged (" + error + ") and cannot be moved aside (" +
					move_error + "); values are kept in memory only";
			return value_store_open::memory;
		}

		damage_note = "buffer file \"" + options.path + "\" was damaged (" + error + "), moved it to \"" + aside +
				"\" and started a new one; ";
	}

	return value_store_open::memory;
}

int value_store::load_sent()
{
	statement st(db_, "SELECT server, last_id FROM sent");

	if (!st.ok())
		return st.rc();

	while (SQLITE_ROW == st.step())
		first_ids_[st.column_text(0).value_or("")] = st.column(1) + 1;
	if (SQLITE_DONE != st.rc())
		return st.rc();

	// What the last run sent but had not yet removed goes now, whole.
	statement del(db_, "DELETE FROM value WHERE id < ? AND server = ?");

	if (!del.ok())
		return del.rc();

	for (const auto& [server, first] : first_ids_)
	{
		del.integer(1, first);
		del.text(2, server);
		if (SQLITE_DONE != del.step())
			return del.rc();
		del.reset();
		purged_from_[server] = first;
	}

	return SQLITE_OK;
}

int value_store::load_counts()
{
	statement st(db_, "SELECT server, count(*) FROM value GROUP BY server");

	if (!st.ok())
		return st.rc();

	counts_.clear();
	total_ = 0;

	while (SQLITE_ROW == st.step())
	{
		const int64_t n = st.column(1);

		counts_[st.column_text(0).value_or("")] = n;
		total_ += n;
	}

	return SQLITE_DONE == st.rc() ? SQLITE_OK : st.rc();
}

void value_store::note_write_failure(const std::string& what)
{
	writable_ = false;
	orv_log(LOG_LEVEL_WARNING, "cannot write buffer file \"%s\": %s; new values are kept in memory only",
			options_.path.c_str(), what.c_str());
}

int value_store::drop_below(int64_t id, bool for_age)
{
	{
		statement st(db_, "SELECT server, count(*) FROM value WHERE id < ? GROUP BY server");

		if (!st.ok())
			return st.rc();

		st.integer(1, id);
		while (SQLITE_ROW == st.step())
		{
			const std::string server = st.column_text(0).value_or("");
			const int64_t n = st.column(1);

			(for_age ? drops_[server].age : drops_[server].size) += n;
			counts_[server] -= n;
			total_ -= n;
		}
		if (SQLITE_DONE != st.rc())
			return st.rc();
	}

	statement del(db_, "DELETE FROM value WHERE id < ?");

	if (!del.ok())
		return del.rc();

	del.integer(1, id);

	return SQLITE_DONE == del.step() ? SQLITE_OK : del.rc();
}

int value_store::drop_by_age()
{
	if (nullptr == options_.now)
		return SQLITE_OK;

	const int64_t cutoff = options_.now() - options_.max_age;
	statement oldest(db_, "SELECT clock FROM value ORDER BY id LIMIT 1");

	if (!oldest.ok())
		return oldest.rc();

	// The usual case costs one look at the oldest value.
	if (SQLITE_ROW != oldest.step() || oldest.column(0) >= cutoff)
		return SQLITE_DONE == oldest.rc() || SQLITE_ROW == oldest.rc() ? SQLITE_OK : oldest.rc();

	// Values are in the order they arrived: everything before the first
	// young one goes.
	statement first_young(db_, "SELECT id FROM value WHERE clock >= ? ORDER BY id LIMIT 1");

	if (!first_young.ok())
		return first_young.rc();

	first_young.integer(1, cutoff);

	const int rc = first_young.step();
	int64_t id;

	if (SQLITE_ROW == rc)
		id = first_young.column(0);
	else if (SQLITE_DONE == rc)
		id = INT64_MAX;
	else
		return rc;

	return drop_below(id, true);
}

int value_store::drop_for_size(int64_t need)
{
	const int64_t n = std::max<int64_t>(need, total_ / 20 + 1);
	statement st(db_, "SELECT id FROM value ORDER BY id LIMIT 1 OFFSET ?");

	if (!st.ok())
		return st.rc();

	st.integer(1, n);

	const int rc = st.step();

	if (SQLITE_ROW == rc)
		return drop_below(st.column(0), false);

	return SQLITE_DONE == rc ? drop_below(INT64_MAX, false) : rc;
}

int value_store::insert_values(const std::string& server, const std::vector<buffer_element>& values)
{
	statement ins(kept(
			"INSERT INTO value(server, host, key, value, source, state, lastlogsize, mtime, timestamp, severity,"
			" eventid, clock, ns, flags) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
	statement pos(kept("INSERT OR REPLACE INTO position(server, key, lastlogsize, mtime) VALUES(?,?,?,?)"));

	if (!ins.ok())
		return ins.rc();
	if (!pos.ok())
		return pos.rc();

	for (const buffer_element& el : values)
	{
		ins.text(1, server);
		ins.text(2, el.host);
		ins.text(3, el.key);
		ins.optional_text(4, el.value);
		ins.optional_text(5, el.source);
		ins.integer(6, el.state);
		ins.integer(7, static_cast<int64_t>(el.lastlogsize));
		ins.integer(8, el.mtime);
		ins.integer(9, el.timestamp);
		ins.integer(10, el.severity);
		ins.integer(11, el.logeventid);
		ins.integer(12, el.clock);
		ins.integer(13, el.ns);
		ins.integer(14, el.flags);
		if (SQLITE_DONE != ins.step())
			return ins.rc();
		ins.reset();

		// A log item starts again after the last position it stored.
		if (0 != (el.flags & ACTIVE_FLAGS_LOG_KIND))
		{
			pos.text(1, server);
			pos.text(2, el.key);
			pos.integer(3, static_cast<int64_t>(el.lastlogsize));
			pos.integer(4, el.mtime);
			if (SQLITE_DONE != pos.step())
				return pos.rc();
			pos.reset();
		}
	}

	return SQLITE_OK;
}

int value_store::add(const std::string& server, const std::vector<buffer_element>& values, std::string& reason)
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!writable_)
		return FAIL;

	// A file removed under the agent is written no more: what it holds is
	// still sent, new values stay in memory.
	if (std::error_code ec; !std::filesystem::exists(file_path(options_.path), ec))
	{
		reason = "the file was removed";
		note_write_failure(reason);
		return FAIL;
	}

	int rc = SQLITE_OK;
	// The newest values from here on are written: a write larger than the
	// whole store keeps its newest part.
	size_t skip = 0;

	// Past the size the oldest values go and the write is tried again. The
	// size limit shows while the values are added; a disk that is full
	// shows when they are committed, or as any other error.
	for (int attempt = 0; attempt < 20; attempt++)
	{
		// A transaction that is rolled back leaves the counts as they were.
		const auto counts_before = counts_;
		const auto drops_before = drops_;
		const int64_t total_before = total_;
		const std::vector<buffer_element> rest(values.begin() + static_cast<std::ptrdiff_t>(skip), values.end());
		bool at_size_limit = false;

		rc = exec(db_, "BEGIN IMMEDIATE");
		// Sent values go before anything is counted as dropped.
		if (SQLITE_OK == rc)
			rc = purge_sent();
		if (SQLITE_OK == rc)
			rc = drop_by_age();
		if (SQLITE_OK == rc)
		{
			rc = insert_values(server, rest);
			at_size_limit = SQLITE_FULL == (rc & 0xff);
		}
		if (SQLITE_OK == rc)
			rc = exec(db_, "COMMIT");
		if (SQLITE_OK == rc)
		{
			counts_[server] += static_cast<int64_t>(rest.size());
			total_ += static_cast<int64_t>(rest.size());
			return SUCCEED;
		}

		const std::string error = sqlite3_errmsg(db_);

		exec(db_, "ROLLBACK");
		counts_ = counts_before;
		drops_ = drops_before;
		total_ = total_before;

		if (!at_size_limit)
		{
			reason = error;
			note_write_failure(reason);
			return FAIL;
		}

		if (0 == total_)
		{
			const size_t gone = std::max<size_t>(rest.size() / 2, 1);

			drops_[server].size += static_cast<int64_t>(gone);
			skip += gone;
			if (skip >= values.size())
				return SUCCEED;
			continue;
		}

		if (SQLITE_OK != exec(db_, "BEGIN IMMEDIATE") ||
				SQLITE_OK != drop_for_size(static_cast<int64_t>(rest.size())) ||
				SQLITE_OK != exec(db_, "COMMIT"))
		{
			reason = sqlite3_errmsg(db_);
			exec(db_, "ROLLBACK");
			counts_ = counts_before;
			drops_ = drops_before;
			total_ = total_before;
			note_write_failure(reason);
			return FAIL;
		}
	}

	reason = sqlite3_errstr(rc);
	note_write_failure(reason);

	return FAIL;
}

int value_store::oldest(const std::string& server, int limit, std::vector<buffer_element>& values, int64_t& last_id)
{
	std::lock_guard<std::mutex> guard(lock_);

	size_t n = 0;

	if (!readable_)
	{
		values.clear();
		return FAIL;
	}

	statement st(kept(
			"SELECT id, host, key, value, source, state, lastlogsize, mtime, timestamp, severity, eventid, clock,"
			" ns, flags FROM value WHERE id >= ? AND server = ? ORDER BY id LIMIT ?"));

	if (st.ok())
	{
		st.integer(1, first_ids_[server]);
		st.text(2, server);
		st.integer(3, limit);
		// The batch's elements are reused from the last one, texts and all.
		while (SQLITE_ROW == st.step())
		{
			if (values.size() <= n)
				values.emplace_back();

			buffer_element& el = values[n++];

			last_id = st.column(0);
			st.column_into(1, el.host);
			st.column_into(2, el.key);
			st.column_into(3, el.value);
			st.column_into(4, el.source);
			el.state = static_cast<unsigned char>(st.column(5));
			el.lastlogsize = static_cast<uint64_t>(st.column(6));
			el.mtime = st.column(7);
			el.timestamp = static_cast<uint32_t>(st.column(8));
			el.severity = static_cast<uint16_t>(st.column(9));
			el.logeventid = static_cast<uint32_t>(st.column(10));
			el.clock = st.column(11);
			el.ns = static_cast<int>(st.column(12));
			el.flags = static_cast<unsigned char>(st.column(13));
		}
	}

	values.resize(n);
	if (st.ok() && SQLITE_DONE == st.rc())
		return SUCCEED;

	readable_ = false;
	values.clear();
	orv_log(LOG_LEVEL_WARNING, "cannot read buffer file \"%s\": %s; values are kept in memory only",
			options_.path.c_str(), sqlite3_errmsg(db_));

	return FAIL;
}

int value_store::remove_through(const std::string& server, int64_t last_id, int64_t count)
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!readable_)
		return FAIL;

	// The mark of what was sent is one small row: a batch is removed by
	// moving it, and the rows themselves go in bulk, once a second, with
	// the next write (or here, while nothing is written). A mark that a
	// power loss undoes only sends one batch again: it need not wait for
	// the disk, the next write of values takes it along.
	statement mark(kept("INSERT OR REPLACE INTO sent(server, last_id) VALUES(?, ?)"));
	int rc = SQLITE_OK;

	exec_kept("PRAGMA synchronous=NORMAL");
	rc = exec_kept("BEGIN IMMEDIATE");
	if (SQLITE_OK == rc && mark.ok())
	{
		mark.text(1, server);
		mark.integer(2, last_id);
		rc = SQLITE_DONE == mark.step() ? SQLITE_OK : mark.rc();
	}
	else if (SQLITE_OK == rc)
	{
		rc = mark.rc();
	}

	first_ids_[server] = last_id + 1;

	if (SQLITE_OK == rc && nullptr != options_.now && options_.now() != last_purge_)
		rc = purge_sent();
	if (SQLITE_OK == rc)
		rc = exec_kept("COMMIT");
	else
		exec(db_, "ROLLBACK");
	exec_kept("PRAGMA synchronous=FULL");

	if (SQLITE_OK == rc)
	{
		counts_[server] -= count;
		total_ -= count;
		return SUCCEED;
	}

	// Values that were delivered but stay in the file would be sent again
	// and again: nothing more is taken from it.
	readable_ = false;
	writable_ = false;
	orv_log(LOG_LEVEL_WARNING, "cannot remove sent values from buffer file \"%s\": %s; values are kept in memory only",
			options_.path.c_str(), sqlite3_errmsg(db_));

	return FAIL;
}

int value_store::purge_sent()
{
	statement del(kept("DELETE FROM value WHERE id >= ? AND id < ? AND server = ?"));

	if (!del.ok())
		return del.rc();

	for (const auto& [server, first] : first_ids_)
	{
		int64_t& from = purged_from_[server];

		if (from >= first)
			continue;

		del.integer(1, from);
		del.integer(2, first);
		del.text(3, server);
		if (SQLITE_DONE != del.step())
			return del.rc();
		del.reset();
		from = first;
	}

	if (nullptr != options_.now)
		last_purge_ = options_.now();

	return SQLITE_OK;
}

int64_t value_store::count(const std::string& server)
{
	std::lock_guard<std::mutex> guard(lock_);
	const auto it = counts_.find(server);

	return counts_.end() == it || !readable_ ? 0 : it->second;
}

store_drops value_store::take_drops(const std::string& server)
{
	std::lock_guard<std::mutex> guard(lock_);
	store_drops d = drops_[server];

	drops_[server] = store_drops{};

	return d;
}

store_drops value_store::peek_drops(const std::string& server)
{
	std::lock_guard<std::mutex> guard(lock_);
	const auto found = drops_.find(server);

	return drops_.end() == found ? store_drops{} : found->second;
}

bool value_store::writable()
{
	std::lock_guard<std::mutex> guard(lock_);

	return writable_;
}

bool value_store::readable()
{
	std::lock_guard<std::mutex> guard(lock_);

	return readable_;
}

int value_store::save_check_list(const std::string& server, const std::string& list)
{
	std::lock_guard<std::mutex> guard(lock_);

	if (!writable_)
		return FAIL;

	statement st(db_, "INSERT OR REPLACE INTO check_list(server, list) VALUES(?, ?)");

	if (!st.ok())
		return FAIL;

	st.text(1, server);
	st.text(2, list);

	return SQLITE_DONE == st.step() ? SUCCEED : FAIL;
}

std::optional<std::string> value_store::check_list(const std::string& server)
{
	std::lock_guard<std::mutex> guard(lock_);
	statement st(db_, "SELECT list FROM check_list WHERE server = ?");

	if (!st.ok())
		return std::nullopt;

	st.text(1, server);

	return SQLITE_ROW == st.step() ? st.column_text(0) : std::nullopt;
}

std::map<std::string, stored_position> value_store::positions(const std::string& server)
{
	std::lock_guard<std::mutex> guard(lock_);
	std::map<std::string, stored_position> result;
	statement st(db_, "SELECT key, lastlogsize, mtime FROM position WHERE server = ?");

	if (!st.ok())
		return result;

	st.text(1, server);
	while (SQLITE_ROW == st.step())
		result[st.column_text(0).value_or("")] = {static_cast<uint64_t>(st.column(1)), st.column(2)};

	return result;
}
