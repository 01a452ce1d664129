// The port the sender connects to.
#ifndef ORVANE_SENDER_SENDER_PORT_H
#define ORVANE_SENDER_SENDER_PORT_H

#include <optional>
#include <string>

constexpr unsigned short ORV_SENDER_DEFAULT_PORT = 10051;
// Ports below this one belong to system services and are refused.
constexpr int ORV_SENDER_MIN_PORT = 1024;
constexpr int ORV_SENDER_MAX_PORT = 65535;

// Picks the port: the -p number unless it is 0 (or -p was not given), then
// the port of the configured server unless that is 0, then 10051. A -p text
// that is not a decimal number (optional leading blanks and sign, digits,
// nothing after them) and a port outside 1024..65535 are refused: FAIL with
// the message in error, the number shown as it was given.
int choose_sender_port(const std::optional<std::string>& option, unsigned short config_port, unsigned short& port,
		std::string& error);

#endif
