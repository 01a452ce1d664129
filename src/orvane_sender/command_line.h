// The sender's command line.
#ifndef ORVANE_SENDER_COMMAND_LINE_H
#define ORVANE_SENDER_COMMAND_LINE_H

#include <optional>
#include <string>

#include "orvcrypto.h"
#include "orvlog.h"

// Settings given on the command line, completed from the configuration file;
// empty texts were not given (the TLS settings: std::nullopt, since an empty
// TLS setting is an error of its own).
struct sender_settings
{
	std::string config_file;
	std::string server;
	std::optional<std::string> port;  // the text of -p as given; checked with the other settings
	unsigned short config_port = 0;   // port of the configured server; 0: none
	std::string source_ip;
	std::string host;
	std::string key;
	std::string value;
	std::string input_file;  // "-" is standard input
	bool with_timestamps = false;
	bool real_time = false;
	int log_level = LOG_LEVEL_CRIT;  // -v: warning, -vv: debug

	orv_tls_settings tls;
};

enum class sender_command
{
	send,          // the settings are complete and consistent
	show_help,     // -h: the help was asked for
	show_version,  // -V: the version was asked for
	fail,          // the problem has been reported; end with status 1
};

// Reads the options in command-line order and checks them afterwards. The
// help and version requests end the parse at once; an unknown option shows
// the usage and fails.
sender_command parse_sender_command_line(int argc, char** argv, sender_settings& settings);

#endif
