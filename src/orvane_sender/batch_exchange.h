// One batch on the wire: connect, send the request as one framed message,
// read the answer, check it; and the running result of all batches.
#ifndef ORVANE_SENDER_BATCH_EXCHANGE_H
#define ORVANE_SENDER_BATCH_EXCHANGE_H

#include <string>

#include "orvcomms.h"
#include "orvjson.h"

// Result of a batch (and of the run) whose answer reported failed values.
constexpr int ORV_SENDER_PARTIAL = 2;

// Seconds allowed for connecting, sending and receiving.
constexpr int ORV_SENDER_TIMEOUT = 60;

// Where and how batches are sent.
struct sender_target
{
	std::string server;
	unsigned short port = 0;
	std::string source_ip;  // empty: the system chooses
	int connection_kind = 0;
	std::string tls_arg1;   // psk: the identity; cert: the allowed issuer
	std::string tls_arg2;   // cert: the allowed subject
	bool with_timestamps = false;
};

// Checks the server's answer: SUCCEED, ORV_SENDER_PARTIAL when its info
// reports failed values, FAIL when it is not a JSON object whose response
// is "success". An info text is printed on standard output.
int check_sender_response(const char* answer);

// The running result after one more batch: FAIL once any batch failed,
// partial success once any answer reported failed values.
int merge_batch_result(int running, int result);

// Sends one complete request (its data array closed) and checks the answer.
// With time stamps the clock of the send is added to the request first.
// Returns SUCCEED, ORV_SENDER_PARTIAL or FAIL; details are logged.
int send_sender_batch(const sender_target& target, orv_json_writer& j);

// The same exchange in two halves, so that the next batch can be built while
// the server handles this one. The first connects and sends the request
// (SUCCEED, or FAIL with the details logged and nothing left open); the
// writer is free again when it returns. The second reads and checks the
// answer and closes the connection.
int begin_sender_batch(const sender_target& target, orv_json_writer& j, orv_connection& s);
int end_sender_batch(orv_connection& s);

#endif
