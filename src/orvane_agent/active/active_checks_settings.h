// What an active-checks thread needs from the configuration, copied once when
// the thread starts, together with the clocks and the network it uses. Tests
// put their own clocks and a fake network in the same record.
#ifndef ORVANE_AGENT_ACTIVE_CHECKS_SETTINGS_H
#define ORVANE_AGENT_ACTIVE_CHECKS_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvcommon.h"
#include "orvcrypto.h"

struct agent_config;
class eventlog_source;
class value_store;

// The system's event log; tests put a fake in its place.
using active_eventlog_factory = std::unique_ptr<eventlog_source> (*)();
std::unique_ptr<eventlog_source> eventlog_system_source();

// One connection to the active server, as the list request and the value
// upload use it. The real one is a TCP connection with the product's framing.
class active_channel
{
public:
	virtual ~active_channel() = default;

	// Connects within time_limit seconds (0: none) with a connection kind
	// (ORV_CONNECTION_*) and its TLS arguments.
	virtual int connect(const char* source_ip, const char* host, unsigned short port, int time_limit, int kind,
			const char* tls_arg1, const char* tls_arg2) = 0;
	// Sends one framed message.
	virtual int send(const char* data, size_t size) = 0;
	// Receives one message (flags as orv_net_recv()); on success answer points
	// to its NUL-terminated text, valid until the next call on the channel.
	virtual int recv(int flags, const char*& answer) = 0;
	virtual void close() = 0;
	// Why the last operation failed.
	virtual std::string error_text() const = 0;
};

using active_channel_factory = std::unique_ptr<active_channel> (*)();

// A channel over a real TCP connection.
std::unique_ptr<active_channel> active_tcp_channel();

// The current time in whole seconds since the epoch.
int64_t active_time_now();

struct active_checks_settings
{
	std::string hostname;
	std::optional<std::string> host_metadata;
	std::optional<std::string> host_metadata_item;
	std::optional<std::string> listen_ip;
	int listen_port = 10050;
	std::optional<std::string> source_ip;
	int timeout = 3;
	int buffer_size = 100;
	int buffer_send = 5;
	int refresh_active_checks = 120;
	int max_lines_per_second = 20;  // log items: lines sent per second of update interval
	// The TLS settings: TLSConnect and its arguments are what the
	// connections take.
	orv_tls_settings tls;
	// The agent's buffer file, shared by its active-checks threads; none
	// keeps the values in memory only.
	value_store* store = nullptr;

	// Whole seconds for schedules and send times.
	int64_t (*now)() = active_time_now;
	// Seconds and nanoseconds of every "clock" and "ns" pair sent.
	orv_timespec (*clock)() = orv_clock_now;
	active_channel_factory open_channel = active_tcp_channel;
	active_eventlog_factory open_eventlog = eventlog_system_source;
};

// The settings of the agent's configuration.
active_checks_settings active_settings_from_config(const agent_config& cfg);

// The connection kind of TLSConnect and its two TLS arguments
// (orv_tls_client_connection_of()). A value that names no kind is an
// impossible state: reported as such, and FAIL.
int active_connection_security(const active_checks_settings& settings, orv_tls_client_connection& connection);

#endif
