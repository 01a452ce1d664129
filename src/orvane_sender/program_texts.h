// The sender's title, usage table and help lines for the shared printers.
#ifndef ORVANE_SENDER_PROGRAM_TEXTS_H
#define ORVANE_SENDER_PROGRAM_TEXTS_H

#include "orvcommon.h"

const orv_program_texts& sender_program_texts();

#endif
