// The sender's settings from the agent's configuration file.
#ifndef ORVANE_SENDER_SENDER_CONFIG_H
#define ORVANE_SENDER_SENDER_CONFIG_H

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "orvconf.h"

// The parameters the sender takes from the file; others are ignored.
struct sender_config_values
{
	std::optional<std::string> source_ip;
	std::optional<std::string> server_active;
	std::optional<std::string> hostname;
	// TLSAccept is not among them.
	orv_tls_settings tls;
};

// The parameter table of the file, pointing into values.
std::vector<cfg_parameter> sender_parameter_table(sender_config_values& values);

// Fills every setting that the command line left empty from the values. The
// server comes from the first ServerActive entry only when -z was not given;
// its port goes to config_port. FAIL (reported on standard error) when that
// entry is not an address.
int apply_sender_config(const sender_config_values& values, sender_settings& settings);

// Reads the file named by -c (it must exist) and applies it. FAIL when the
// file cannot be read or applied, with the message on standard error.
int read_sender_config(sender_settings& settings);

#endif
