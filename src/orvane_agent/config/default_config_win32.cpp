#include "command_line.h"

const char* const AGENT_DEFAULT_CONFIG_FILE = "C:\\orvane_duvure.conf";
