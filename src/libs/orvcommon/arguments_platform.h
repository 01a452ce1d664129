// The per-OS source of the command-line arguments.
#ifndef ORVCOMMON_ARGUMENTS_PLATFORM_H
#define ORVCOMMON_ARGUMENTS_PLATFORM_H

#include <string>
#include <vector>

// The arguments as UTF-8, argv[0] first.
std::vector<std::string> orv_platform_arguments(int argc, char** argv);

#endif
