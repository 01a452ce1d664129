// The get program's title, usage table and help lines for the shared printers.
#ifndef ORVANE_GET_PROGRAM_TEXTS_H
#define ORVANE_GET_PROGRAM_TEXTS_H

#include "orvcommon.h"

const orv_program_texts& get_program_texts();

#endif
