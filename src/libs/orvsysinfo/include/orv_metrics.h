// The metric table, aliases, user parameters, the dispatcher and the test
// outputs. Included by orvsysinfo.h.
#ifndef ORV_METRICS_H
#define ORV_METRICS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orv_item_key.h"
#include "orv_metric_result.h"

// Text form of an unsupported answer (16 bytes); a reason, when there is one,
// follows after a NUL byte.
constexpr char ORV_NOTSUPPORTED[] = "ORV_NOTSUPPORTED";

// Handler return codes.
constexpr int METRIC_OK = 0, METRIC_FAIL = 1;

// Metric flags.
constexpr uint32_t METRIC_FLAG_PARAMS = 1;  // the metric accepts parameters
constexpr uint32_t METRIC_FLAG_USER = 4;    // the metric is a user parameter

// Dispatch flags.
constexpr unsigned DISPATCH_LOCAL = 1;  // from the agent's own configuration: system.run is always allowed
constexpr unsigned DISPATCH_ALIAS = 4;  // resolve aliases first

// A handler fills result (cleared by the caller) from the parsed request and
// returns METRIC_OK, or sets a message and returns METRIC_FAIL. Handlers run
// in parallel with themselves on several threads.
using orv_metric_handler = int (*)(const orv_item_request& request, orv_metric_result& result);

// One row of a built-in list, as written in the per-folder lists.
struct orv_metric_row
{
	const char* key;
	uint32_t flags;
	orv_metric_handler handler;
	const char* test_params;  // parameters used by -p; null for none
};

// One entry of the metric table.
struct orv_metric
{
	std::string key;  // compared exactly (case-sensitive)
	uint32_t flags = 0;
	orv_metric_handler handler = nullptr;
	// Built-in metric: the parameters used by -p (none when absent).
	// User parameter: the command line.
	std::optional<std::string> test_params;
};

// The configuration values that metrics read. The agent's configuration is
// one of these, so metrics read its values in place: set before any thread
// starts, read-only afterwards.
struct orv_agent_settings
{
	int timeout = 3;                       // Timeout, seconds (1..30)
	int enable_remote_commands = 0;        // EnableRemoteCommands
	int log_remote_commands = 0;           // LogRemoteCommands
	int unsafe_user_parameters = 0;        // UnsafeUserParameters
	std::optional<std::string> hostname;   // Hostname, or what HostnameItem gave
	std::optional<std::string> source_ip;  // SourceIP
};

// The settings that metrics read: the record last given to
// orv_metric_settings_use(), or the library's own while there is none.
orv_agent_settings& orv_metric_settings();
// Makes metrics read settings (null: the library's own record again), which
// must outlive its use. Called before any thread starts.
void orv_metric_settings_use(orv_agent_settings* settings);

// Built-in lists, in table order within each list.
std::span<const orv_metric_row> orv_agent_metric_rows();
std::span<const orv_metric_row> orv_common_metric_rows();
std::span<const orv_metric_row> orv_win32_metric_rows();   // empty on the native build
std::span<const orv_metric_row> orv_simple_metric_rows();
const orv_metric_row& orv_hostname_metric_row();

// Builds the table: the agent, common, Windows and simple-check lists, then
// system.hostname. FAIL with "cannot add item key: %s" in error at a
// duplicate key.
int orv_metrics_setup(std::string& error);
// Appends a copy of metric; FAIL with "key \"%s\" already exists" when an
// entry with the same key exists.
int orv_metrics_add(const orv_metric& metric, std::string& error);
// Empties the table.
void orv_metrics_release();
// The table in order.
const std::vector<orv_metric>& orv_metrics();
// The first entry with that key, or null.
const orv_metric* orv_metrics_find(const std::string& key);

// Aliases. The whole name is stored, however long.
// Adds an alias; FAIL with "failed to add Alias \"%s\": duplicate name" in
// error when the name is already present.
int orv_alias_add(const char* name, const char* value, std::string& error);
// Checks one "<name>:<key>" value and splits it; FAIL with the whole message
// "cannot add alias \"%s\": invalid character at position %ld" in error.
int orv_alias_parse(const char* value, std::string& name, std::string& key, std::string& error);
// Applies the Alias values in order; FAIL with the message of the first bad
// one in error.
int orv_aliases_load(const std::vector<std::string>& values, std::string& error);
// The replacement text of the alias whose name equals text exactly, or text.
const char* orv_resolve_alias(const char* text);
// Alias names, newest first.
std::vector<std::string> orv_alias_names();
void orv_aliases_free();

// User parameters. Adds key (a bare name, or a name followed by exactly
// "[*]") running command; FAIL with "syntax error" or the table's message.
int orv_user_param_add(const char* key, const char* command, std::string& error);
// Adds one "<key>,<command>" value; FAIL with the whole message ("cannot add
// user parameter \"%s\": not comma-separated" or "cannot add user parameter
// \"%s\": %s") in message.
int orv_user_param_add_value(const char* value, std::string& message);
// Applies the UserParameter values in order; FAIL with the message of the
// first bad one in error.
int orv_user_params_load(const std::vector<std::string>& values, std::string& error);
// Unless UnsafeUserParameters is set, FAIL when param holds a character that
// the command interpreter would give a meaning to, with the message naming
// the whole forbidden set.
int orv_check_unsafe_chars(const char* param, std::string& error);
// Builds a user parameter's command line: $0 is the command itself, $1..$9
// the request's parameters (checked for unsafe characters; nothing when
// absent), $$ a single "$".
int orv_expand_user_command(const char* command, const orv_item_request& request, std::string& out,
		std::string& error);

// The one entry that turns an item key into a result: SUCCEED or
// NOTSUPPORTED (with a message unless the handler failed without one).
int orv_dispatch_item(const char* text, unsigned flags, orv_metric_result& result);

// Runs handler in a thread of its own and waits at most Timeout seconds; the
// result is copied back only when the thread finished in time. A thread that
// is late is left to finish on its own; while ORV_LATE_DATA_THREADS_MAX of
// them are still running, a request starts no thread and fails with "Too
// many timed-out requests are still running.".
int orv_execute_threaded_metric(orv_metric_handler handler, const orv_item_request& request,
		orv_metric_result& result);

// The most data threads that may still run after their request timed out. A
// volume that stops answering keeps every thread that asked it; without a
// bound, a server asking it again and again would exhaust the process. The
// agent itself runs at most 64 threads, so the late ones can at most double
// that, and their stacks, reserved rather than committed, stay in the tens
// of megabytes; yet several hung volumes, each asked in several modes, still
// leave room for the healthy ones for a good while.
constexpr std::size_t ORV_LATE_DATA_THREADS_MAX = 64;

// How many data threads are still running after their request timed out.
std::size_t orv_late_data_threads();

// Undoes the calling thread's COM initialisation for WMI, if that thread
// made one; the agent calls it once at shutdown. Nothing on the native build.
void orv_com_release();

// The line that -t prints for text, without its line feed.
std::string orv_test_item_line(const char* text);
// -t: prints that line and a line feed to standard output and flushes it.
void orv_test_item(const char* text);
// -p: orv_test_item for every table entry in order (except
// "__UserPerfCounter"), then for every alias name, newest first.
void orv_test_all_items();

#endif
