// The buffer file: an SQLite store that keeps the values of every active
// server's buffer on disk, kept apart by server, so that an outage of the
// server, a stop or a crash of the agent loses none of them. One store per
// agent, shared by its active-checks threads under one lock. It also keeps
// the last list of checks that each server handed out and the positions that
// the log items reached, so that a start without the server can go on.
#ifndef ORVANE_AGENT_VALUE_STORE_H
#define ORVANE_AGENT_VALUE_STORE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "value_buffer.h"

struct sqlite3;
struct sqlite3_stmt;

struct value_store_options
{
	std::string path;
	int64_t max_bytes = 100 * 1024 * 1024;  // BufferFileSize
	int64_t max_age = 86400;                 // BufferFileAge, seconds
	int lock_wait_ms = 5000;                 // how long a lock of an ended process may take to go
	int64_t (*now)() = nullptr;              // whole seconds, for the age
};

// The name a server's values and list go under in the buffer file.
std::string store_server_key(const char* host, unsigned short port);

// What opening the buffer file came to.
enum class value_store_open
{
	ready,     // the store is in use
	memory,    // the store cannot be used: the agent keeps its values in memory
	refused,   // another running agent holds the file
};

// The position a log item reached, with the stored value that carried it.
struct stored_position
{
	uint64_t lastlogsize = 0;
	int64_t mtime = 0;
};

// Values dropped for the store's size or for their age since last asked.
struct store_drops
{
	int64_t size = 0;
	int64_t age = 0;
};

class value_store
{
public:
	~value_store();
	value_store(const value_store&) = delete;
	value_store& operator=(const value_store&) = delete;

	// Opens or creates the store. On ready, store is set and message tells
	// what it held; on memory, message is the warning to log; on refused,
	// the message to stop with.
	static value_store_open open(const value_store_options& options, std::unique_ptr<value_store>& store,
			std::string& message);

	// Writes the values of one server in one transaction, oldest first, and
	// drops the oldest values of the store past its size or age. FAIL when
	// the store can no longer be written: it is then left alone for new
	// values (reason says why, once).
	int add(const std::string& server, const std::vector<buffer_element>& values, std::string& reason);
	// Up to limit of the server's oldest values, and the id of the last.
	int oldest(const std::string& server, int limit, std::vector<buffer_element>& values, int64_t& last_id);
	// Removes the server's values up to and including last_id, count of
	// them: at once as far as any later read or start goes.
	int remove_through(const std::string& server, int64_t last_id, int64_t count);
	// How many values of the server the store holds.
	int64_t count(const std::string& server);
	// Drops for the server since the last call.
	store_drops take_drops(const std::string& server);
	// The same counts, left in place.
	store_drops peek_drops(const std::string& server);
	// False once a write failed: new values stay in memory.
	bool writable();
	// False once the store failed to read or remove: nothing more is taken
	// from it.
	bool readable();

	// The last list of checks the server sent, as received.
	int save_check_list(const std::string& server, const std::string& list);
	std::optional<std::string> check_list(const std::string& server);
	// The last stored position of each log item of the server.
	std::map<std::string, stored_position> positions(const std::string& server);

	const std::string& path() const { return options_.path; }

private:
	explicit value_store(const value_store_options& options) : options_(options) {}
	// Deletes the oldest rows past the age; SQLite errors come back.
	int drop_by_age();
	// Deletes about a twentieth of the rows, oldest first, at least need.
	int drop_for_size(int64_t need);
	// Counts the rows below id by server as dropped for a reason, then
	// deletes them.
	int drop_below(int64_t id, bool for_age);
	int insert_values(const std::string& server, const std::vector<buffer_element>& values);
	int load_counts();
	// The marks of what was sent; what the last run sent goes.
	int load_sent();
	// Deletes the rows that were sent since the last time.
	int purge_sent();
	void note_write_failure(const std::string& what);
	// The statement of sql, prepared on first use and kept while the store
	// is open; none when it cannot be prepared.
	sqlite3_stmt* kept(const char* sql);
	// Runs a kept statement without parameters.
	int exec_kept(const char* sql);

	value_store_options options_;
	sqlite3* db_ = nullptr;
	// By the address of their literal text.
	std::map<const char*, sqlite3_stmt*> kept_;
	std::mutex lock_;
	std::map<std::string, int64_t> counts_;
	// The first id that may still hold a value of the server: everything
	// before it was sent or belongs to others.
	std::map<std::string, int64_t> first_ids_;
	// From where the server's sent rows are not yet deleted.
	std::map<std::string, int64_t> purged_from_;
	int64_t last_purge_ = 0;
	std::map<std::string, store_drops> drops_;
	int64_t total_ = 0;
	bool writable_ = true;
	bool readable_ = true;
};

#endif
