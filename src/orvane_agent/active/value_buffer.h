// The value buffer of one active-checks thread: a fixed number of elements,
// at most half of them persistent (log and event-log values, never dropped),
// sent to the thread's server as one "agent data" request when the buffer is
// full, when its persistent half is full, or when BufferSend seconds have
// passed since the last successful send. With a buffer file every value is
// written to it as well, and the batches are taken from it: nothing is
// dropped until the file reaches its size or a value its age.
#ifndef ORVANE_AGENT_VALUE_BUFFER_H
#define ORVANE_AGENT_VALUE_BUFFER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "active_checks_settings.h"
#include "orvjson.h"

// Flags of an active metric, copied into each of its buffered values.
constexpr unsigned char ACTIVE_FLAG_PERSISTENT = 0x01;  // a value that must not be dropped
constexpr unsigned char ACTIVE_FLAG_NEW = 0x02;         // no successful check yet
constexpr unsigned char ACTIVE_FLAG_LOG = 0x04;         // "log[" key
constexpr unsigned char ACTIVE_FLAG_LOGRT = 0x08;       // "logrt[" key
constexpr unsigned char ACTIVE_FLAG_EVENTLOG = 0x10;    // "eventlog[" key
constexpr unsigned char ACTIVE_FLAG_EVENTLOG_EXT = 0x20;  // "eventlog_ext[" key
// Any of the log kinds.
constexpr unsigned char ACTIVE_FLAGS_LOG_KIND =
		ACTIVE_FLAG_LOG | ACTIVE_FLAG_LOGRT | ACTIVE_FLAG_EVENTLOG | ACTIVE_FLAG_EVENTLOG_EXT;

// Item states as sent.
constexpr unsigned char ITEM_STATE_NORMAL = 0, ITEM_STATE_NOTSUPPORTED = 1;

// One buffered value.
struct buffer_element
{
	std::string host;
	std::string key;                    // the item's key as the server sent it
	std::optional<std::string> value;   // none: the value carries only a position or state
	unsigned char state = ITEM_STATE_NORMAL;
	uint64_t lastlogsize = 0;
	uint32_t timestamp = 0;
	std::optional<std::string> source;
	uint16_t severity = 0;
	int64_t clock = 0;
	int ns = 0;
	uint32_t logeventid = 0;
	int64_t mtime = 0;
	unsigned char flags = 0;
};

// One value on its way into the buffer. What a caller leaves out is sent as
// absent (value, source) or as 0.
struct active_value
{
	const char* host = "";
	const char* key = "";               // the item's key as the server sent it
	const char* value = nullptr;        // none: the value carries only a position or state
	unsigned char state = ITEM_STATE_NORMAL;
	uint64_t lastlogsize = 0;
	int64_t mtime = 0;
	uint32_t timestamp = 0;
	const char* source = nullptr;
	uint16_t severity = 0;
	uint32_t logeventid = 0;
	unsigned char flags = 0;
};

class value_buffer
{
public:
	// Allocates the BufferSize elements once and takes the current time as
	// the last send. settings must outlive the buffer.
	explicit value_buffer(const active_checks_settings& settings);
	// Writes what waits for the buffer file.
	~value_buffer();
	value_buffer(const value_buffer&) = delete;
	value_buffer& operator=(const value_buffer&) = delete;

	// Adds one value, after sending the buffer when it is due. SUCCEED when
	// the value was buffered; FAIL only when a persistent value was refused
	// because the persistent half is full.
	int process_value(const char* server, unsigned short port, const active_value& value);

	// Sends the buffered values when one of the send conditions holds.
	// SUCCEED when there was nothing to do or the batch was delivered; FAIL
	// when the connection, the send or the receive failed (the values stay).
	int send_buffer(const char* server, unsigned short port);

	// Moves the last-send time by delta seconds: the system clock was set
	// back.
	void shift_times(int64_t delta);

	// Values in memory; with a buffer file, in it or on their way there too.
	int count() const { return count_; }
	int64_t total() const;
	int pcount() const { return pcount_; }
	int capacity() const { return static_cast<int>(elements_.size()); }
	const buffer_element& element(int index) const { return elements_[static_cast<size_t>(index)]; }
	int64_t lastsent() const { return lastsent_; }
	int64_t first_error() const { return first_error_; }

private:
	// The send that may come before a value is stored: a buffer that is
	// full, whose persistent half is full, or whose BufferSend time has
	// passed goes out first, so that the new value finds room.
	void send_if_due_before_storing(const char* server, unsigned short port);
	// Index of the element that a new value replaces in a full buffer, or -1.
	int find_victim(const char* host, const char* key, bool persistent) const;
	// send_buffer() for a buffer that is not empty.
	int send_batch(const char* server, unsigned short port);
	// Connects, sends text and reads the answer. FAIL with the failing
	// step's prefix and the reason.
	int deliver(const char* server, unsigned short port, int count, orv_json_writer& j, std::string& prefix,
			std::string& error);
	// The value as buffered, with its own clock.
	buffer_element make_element(const active_value& v) const;
	// True, with the warning, when a value of these flags finds the
	// persistent half full.
	bool refuses(unsigned char flags) const;
	// The memory buffer: the persistent half and the victims.
	int store_in_memory(buffer_element el);
	// True while new values go to the buffer file.
	bool uses_store() const;
	// Writes the values that wait for the buffer file: at once when force,
	// otherwise once a second. Values that it cannot take go to memory.
	void flush_pending(bool force);
	// Logs what the buffer file dropped for this server since the last time.
	void log_drops(const char* server, unsigned short port);
	// While uploads fail: what the buffer file has dropped so far, now and
	// then, not for every failed upload.
	void log_drops_while_failing(const char* server, unsigned short port, int64_t now);
	const std::string& store_key(const char* server, unsigned short port);

	const active_checks_settings& settings_;
	std::vector<buffer_element> elements_;
	int count_ = 0;
	int pcount_ = 0;
	int64_t lastsent_ = 0;
	int64_t first_error_ = 0;
	// With a buffer file: the server's name in it, the values not yet
	// written and when they last were, and the batch read back.
	std::string store_key_;
	std::vector<buffer_element> pending_;
	int64_t lastflush_ = 0;
	int64_t last_attempt_ = 0;
	std::vector<buffer_element> batch_;
	int64_t last_drop_report_ = 0;
	int64_t drops_reported_ = 0;
};

// Writes the "agent data" request for the first count elements into an
// initialised writer, without the top-level "clock" and "ns" that are added
// once the connection stands.
void build_agent_data_request(orv_json_writer& j, const std::vector<buffer_element>& elements, int count);

// SUCCEED when the server's answer says "response":"success".
int check_response(const char* response);

#endif
