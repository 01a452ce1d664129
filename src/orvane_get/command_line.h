// The get program's command line.
#ifndef ORVANE_GET_COMMAND_LINE_H
#define ORVANE_GET_COMMAND_LINE_H

#include <string>

#include "orvcrypto.h"

// Settings given on the command line; empty texts were not given.
struct get_settings
{
	std::string host;
	unsigned short port = 10050;
	std::string source_ip;
	std::string key;

	// The TLS options; the peer certificate issuer and subject are the
	// allowed agent certificate's.
	orv_tls_settings tls;
};

enum class get_command
{
	query,         // the settings are complete
	show_help,     // -h: the help was asked for
	show_version,  // -V: the version was asked for
	fail,          // the problem has been reported; end with status 1
};

// Reads the options and checks them. The help and version requests end the
// parse at once; an unknown option shows the usage and fails.
get_command parse_get_command_line(int argc, char** argv, get_settings& settings);

#endif
