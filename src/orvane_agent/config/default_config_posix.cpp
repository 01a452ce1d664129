#include "command_line.h"

const char* const AGENT_DEFAULT_CONFIG_FILE = "/etc/orvane/orvane_duvure.conf";
