// Opening the agent's buffer file from its configuration.
#include "agent_buffer_file.h"

#include <memory>
#include <string>

#include "active_checks_settings.h"
#include "agent_config.h"
#include "agent_exit.h"
#include "orvlog.h"
#include "value_store.h"

namespace
{
// Created on the first call and returned by reference, so that opening can fill the pointer and
// closing can reset it.
std::unique_ptr<value_store>& buffer_file()
{
	static std::unique_ptr<value_store> store;
	return store;
}
}  // namespace

void agent_buffer_file_open(const agent_config& cfg)
{
	// With no file named, the store stays null and values are kept in memory only.
	if (!cfg.buffer_file.has_value() || cfg.buffer_file->empty())
		return;

	// Closed by the end of the agent, once no thread can use it.
	agent_release_at_end(agent_buffer_file_close);

	value_store_options options;
	std::string message;

	options.path = *cfg.buffer_file;
	// Widened before multiplying: 4096 megabytes are 4294967296 bytes, more than a 32-bit int
	// holds.
	options.max_bytes = static_cast<int64_t>(cfg.buffer_file_size) * 1024 * 1024;
	options.max_age = cfg.buffer_file_age;
	options.now = active_time_now;

	switch (value_store::open(options, buffer_file(), message))
	{
		case value_store_open::ready:
			orv_log(LOG_LEVEL_INFORMATION, "%s; they are sent before new values", message.c_str());
			break;
		case value_store_open::memory:
			orv_log(LOG_LEVEL_WARNING, "%s", message.c_str());
			break;
		case value_store_open::refused:
			agent_exit_critical(message);
	}
}

// The pointer is borrowed and dangles after agent_buffer_file_close().
value_store* agent_buffer_file()
{
	return buffer_file().get();
}

// Destroys the store; does nothing when none is open.
void agent_buffer_file_close()
{
	buffer_file().reset();
}
