// The installer's side of the agent's configuration: the public properties
// that set parameters, the edit of the administrator's file, and the data
// that the installer's immediate step hands to its deferred one.
//
// Portable and free of Windows calls, so that the rules are tested natively;
// win32/custom_action.cpp is the Windows Installer entry around them.
// Errors come back in a std::string& out-parameter.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct setup_parameter
{
	std::string name;   // the agent's parameter, as the configuration file spells it
	std::string value;  // UTF-8
};

struct setup_property
{
	const char* property;   // the public property on the msiexec command line
	const char* parameter;  // the parameter it sets
};

// Every public property that sets one parameter of the agent's configuration.
const std::vector<setup_property>& setup_properties();

// The configuration that the package installs for the service, for a
// first installation, where there is no file yet to apply properties to.
const std::string& setup_default_configuration();

// A value that the file cannot hold as one line is refused before anything
// is written.
int setup_check_value(const setup_parameter& parameter, std::string& error);

// The file's text with each parameter set: the first active line of the
// parameter takes the new value, later active lines of it go, and a
// parameter without a line is added at the end. Include only adds a line, so
// that the administrator's own includes stay. Comments, blank lines, other
// parameters and the line ends are kept as they are. Without parameters the
// text comes back unchanged.
std::string setup_apply_parameters(const std::string& text, const std::vector<setup_parameter>& parameters);

// The value of the last active line of a parameter (the one the agent
// keeps), or nothing without one.
std::optional<std::string> setup_parameter_value(const std::string& text, const std::string& name);

// The numeric entries (addresses and networks) of a Server value, joined by
// commas as the firewall's remote address list takes them; names are left
// out, since a rule cannot follow a name's addresses.
std::string setup_numeric_servers(const std::string& server);

// A list of texts as one printable text (hex of length-prefixed fields), for
// the data that Windows Installer passes to a deferred step, and back.
std::string setup_encode_fields(const std::vector<std::string>& fields);
int setup_decode_fields(const std::string& encoded, std::vector<std::string>& fields, std::string& error);
