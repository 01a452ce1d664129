// How the sender's connections are made, from the TLS settings.
#ifndef ORVANE_SENDER_SENDER_TLS_H
#define ORVANE_SENDER_SENDER_TLS_H

#include "batch_exchange.h"
#include "command_line.h"

// Sets the connection kind of the target and its two TLS arguments: none for
// unencrypted (also when TLSConnect is not set), the PSK identity for psk,
// the allowed server certificate issuer and subject for cert. An unknown
// kind is logged at critical level and gives FAIL.
//
// The TLS layer itself is not part of the sender yet: a psk or cert
// connection then fails at its handshake ("TLS support is not available"),
// so that nothing meant to be encrypted is ever sent in the clear.
int prepare_sender_connection(const sender_settings& settings, sender_target& target);

#endif
