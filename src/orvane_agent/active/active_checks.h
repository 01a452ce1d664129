// The active-checks client: the list of checks that one active server hands
// out, the schedule of each item, the checks themselves and the thread that
// drives them. Everything acts on one thread's own state record.
#ifndef ORVANE_AGENT_ACTIVE_CHECKS_H
#define ORVANE_AGENT_ACTIVE_CHECKS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "active_checks_settings.h"
#include "eventlog.h"
#include "log_item.h"
#include "logfiles.h"
#include "orvjson.h"
#include "orvregexp.h"
#include "value_buffer.h"
#include "value_store.h"

// The parameters of an item's key by its kind bits: log[] and logrt[],
// eventlog[] and eventlog_ext[], or none for an ordinary item.
using log_item_params = std::variant<std::monostate, logfile_params, eventlog_params>;

// One item that the server asked for.
struct active_metric
{
	std::string key;       // after alias resolution: what is run
	std::string key_orig;  // as the server sent it: identifies the record and its values
	int refresh = 0;       // update interval in seconds
	int64_t nextcheck = 0; // when the item is next due; 0: at once
	unsigned char flags = 0;
	unsigned char state = ITEM_STATE_NORMAL;
	unsigned char retry_unsupported = 0;
	// The position and what else a log kind of item carries from one check
	// to the next; the log and event log checks work on it in place. Other
	// items keep the server's position here and send it back unchanged.
	log_item_state log;
	// A log kind of item's key, parsed when the record is made and whenever
	// key changes.
	log_item_params params;
};

// The state of one active-checks thread. Nothing of it is shared.
struct active_checks_state
{
	explicit active_checks_state(active_checks_settings s) : settings(std::move(s)) {}
	active_checks_state(const active_checks_state&) = delete;
	active_checks_state& operator=(const active_checks_state&) = delete;

	active_checks_settings settings;
	// In order of arrival; removal moves the last record into the gap.
	std::vector<std::unique_ptr<active_metric>> metrics;
	// The same records by key_orig, so that a long list is applied without
	// comparing each item with every record.
	std::unordered_map<std::string, active_metric*> metrics_by_key;
	global_regexp_list regexps;
	// Created by the first init_active_metrics().
	std::unique_ptr<value_buffer> buffer;
	// Result of the previous refresh: only its changes are logged.
	int last_refresh = SUCCEED;
	// With a buffer file: whether a list arrived or was taken from the file,
	// and the positions that its log items last stored, for the records made
	// from a list (the server's position may be older).
	bool have_list = false;
	std::map<std::string, stored_position> stored_positions;
};

// Creates the buffer on first use and empties the list and the expressions.
void init_active_metrics(active_checks_state& st);
// Drops the expressions and every item.
void free_active_metrics(active_checks_state& st);

// The "active checks" request: host, host metadata, listen address and port.
void build_active_checks_request(const active_checks_settings& settings, orv_json_writer& j);
// Asks the server for the list and applies it. FAIL when the connection, the
// send or the receive failed; an answer that arrived counts as success.
int refresh_active_checks(active_checks_state& st, const char* host, unsigned short port);
// Applies one answer to the list. FAIL (the list kept) for an answer that is
// not valid, or that refuses.
int parse_list_of_checks(active_checks_state& st, const char* text, const char* host, unsigned short port);
// Adds an item or updates the record of the same key_orig.
void add_check(active_checks_state& st, const char* key, const char* key_orig, int refresh, uint64_t lastlogsize,
		int64_t mtime);

// Runs every due item once.
void process_active_checks(active_checks_state& st, const char* host, unsigned short port);
// An ordinary item: the dispatcher's value goes to the buffer.
int process_plain_check(active_checks_state& st, const char* server, unsigned short port, active_metric& metric,
		std::string& error);
// The earliest nextcheck of the items that may run, or FAIL when none may.
int64_t get_min_nextcheck(const active_checks_state& st);
// SUCCEED when a log item must send a value without data to carry its new
// position or state.
int need_meta_update(const active_metric& metric, uint64_t lastlogsize_sent, int64_t mtime_sent,
		unsigned char old_state, uint64_t lastlogsize_last, int64_t mtime_last);

// The system clock went back by -delta seconds: every item's nextcheck and
// the buffer's last send move by delta.
void shift_active_schedule(active_checks_state& st, int64_t delta);

// With a buffer file: loads the positions its log items stored.
void load_stored_positions(active_checks_state& st, const char* host, unsigned short port);
// With a buffer file, when no list has come yet: runs the list the server
// last sent until it answers. SUCCEED when a stored list was applied.
int use_stored_check_list(active_checks_state& st, const char* host, unsigned short port);

// The thread's loop until the agent stops: sends, refreshes and checks.
void run_active_checks(active_checks_state& st, const char* host, unsigned short port);

#endif
