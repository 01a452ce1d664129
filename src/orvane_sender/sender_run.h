// The sender's main flow: settings, checks, sending, summary and exit code.
#ifndef ORVANE_SENDER_SENDER_RUN_H
#define ORVANE_SENDER_SENDER_RUN_H

#include "command_line.h"

// Sends what the complete settings describe and prints the summary or the
// failure line. Returns the exit code: 0 when every batch succeeded, 2 when
// an answer reported failed values and none failed, 1 otherwise.
int run_sender(const sender_settings& settings);

// The whole program; returns its exit code.
int sender_main(int argc, char** argv);

#endif
