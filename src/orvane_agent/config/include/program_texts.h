// The agent's title, usage table and help lines for the shared printers.
#ifndef ORVANE_AGENT_PROGRAM_TEXTS_H
#define ORVANE_AGENT_PROGRAM_TEXTS_H

#include "orvcommon.h"

const orv_program_texts& agent_program_texts();

#endif
