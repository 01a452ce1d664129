// Passive checks: the listener that the listener threads share, and the
// processing of one request on an accepted connection.
#ifndef ORVANE_AGENT_LISTENER_H
#define ORVANE_AGENT_LISTENER_H

#include <string>

#include "agent_config.h"
#include "orvcomms.h"

// The listener opened at start; every listener thread accepts on it into its
// own connection.
const orv_listener& listener_sockets();

// Opens the listening sockets on ListenIP and ListenPort. A failure is
// logged at critical level ("listener failed: %s") and ends the program
// with status 1.
void listener_open_sockets(const agent_config& cfg);

// Serves one request on the accepted connection s: the accept gave it
// Timeout as its time limit and as the deadline by which the whole request
// must have arrived; the answer has Timeout from the end of the item's own
// work to be sent. Receives the key (framed or plain, at most 64 KiB: a
// larger request is refused unread, with the framing's warning; trailing
// line ends removed), dispatches it and sends back one framed answer: the
// value's text, or "ORV_NOTSUPPORTED" with a NUL and the reason when there
// is one. reply is the thread's buffer for unsupported answers. Failures are
// logged at debug level only.
void listener_process_request(orv_connection& s, std::string& reply);

// The thread's body: it receives its orv_thread_args_t, which it owns, and
// returns its exit code.
unsigned listener_thread(void* args);

#endif
