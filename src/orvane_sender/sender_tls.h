// How the sender's connections are made, from the TLS settings.
#ifndef ORVANE_SENDER_SENDER_TLS_H
#define ORVANE_SENDER_SENDER_TLS_H

#include "batch_exchange.h"
#include "command_line.h"

// Checks the TLS settings (when any is given), and for a TLS connect kind
// starts the TLS library and loads the files into the calling thread, which
// is the one that sends every batch. Then sets the connection kind of the
// target and its two TLS arguments: none for unencrypted, the PSK identity
// for psk, the allowed server certificate issuer and subject for cert. A bad
// setting or file is logged at critical level and gives FAIL, for which the
// program ends with status 1.
int prepare_sender_connection(const sender_settings& settings, sender_target& target);

#endif
