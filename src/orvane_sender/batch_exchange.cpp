// One batch on the wire and the running result of all batches.
#include "batch_exchange.h"

#include <cstdio>
#include <cstring>

#include "orvcomms.h"
#include "orvcommon.h"
#include "orvlog.h"
#include "sender_request.h"

namespace
{
// Buffers for the answer's pairs.
constexpr size_t answer_value_size = 2048;

bool take(const char*& p, const char* word)
{
	const size_t n = strlen(word);

	if (0 != strncmp(p, word, n))
		return false;

	p += n;
	return true;
}

// Whether the server's "info" reads "processed: <n>; failed: <n>..." with a
// failed count above zero. Each blank of that format stands for any run of
// blanks, none included.
bool some_values_failed(const char* info)
{
	const char* p = info;
	orv_scanned_int processed, failed;

	if (!take(p, "processed:") || SUCCEED != orv_scan_int(p, processed) || !take(p, ";"))
		return false;

	// the blanks before a word are optional too
	while (' ' == *p || ('\t' <= *p && '\r' >= *p))
		p++;

	// any count above zero, however long, means that some values failed
	return take(p, "failed:") && SUCCEED == orv_scan_int(p, failed) && failed.positive;
}
}  // namespace

int check_sender_response(const char* answer)
{
	orv_json_span span;
	char value[answer_value_size];

	if (SUCCEED != orv_json_parse_text(answer, span))
		return FAIL;

	if (SUCCEED != orv_json_get_value(span, "response", value, sizeof(value)) || 0 != strcmp(value, "success"))
		return FAIL;

	if (SUCCEED == orv_json_get_value(span, "info", value, sizeof(value)))
	{
		printf("info from server: \"%s\"\n", value);
		fflush(stdout);

		if (some_values_failed(value))
			return ORV_SENDER_PARTIAL;
	}

	return SUCCEED;
}

// The result can only get worse: SUCCEED followed by a partial batch gives partial, a later
// SUCCEED leaves it so, and one FAIL is final.
int merge_batch_result(int running, int result)
{
	if (FAIL == running || FAIL == result)
		return FAIL;

	if (SUCCEED == running)
		return result;

	return ORV_SENDER_PARTIAL;
}

int begin_sender_batch(const sender_target& target, orv_json_writer& j, orv_connection& s)
{
	const char* tls_arg1 = target.tls_arg1.empty() ? nullptr : target.tls_arg1.c_str();
	const char* tls_arg2 = target.tls_arg2.empty() ? nullptr : target.tls_arg2.c_str();

	if (SUCCEED != orv_net_connect(s, target.source_ip.empty() ? nullptr : target.source_ip.c_str(),
			target.server.c_str(), target.port, ORV_SENDER_TIMEOUT, target.connection_kind, tls_arg1, tls_arg2))
	{
		orv_log(LOG_LEVEL_DEBUG, "send value error: %s", orv_net_error_text());
		return FAIL;
	}

	// Stamped after connecting and before sending, so the time spent on the connection does not
	// make the clock in the request stale.
	if (target.with_timestamps)
		stamp_sender_request(j, orv_clock_now());

	// A failed send closes the connection here, because the caller does not go on to
	// end_sender_batch after a FAIL.
	if (SUCCEED != orv_net_send(s, j.buffer, j.size, ORV_NET_SEND_HEADER, 0))
	{
		orv_log(LOG_LEVEL_DEBUG, "send value error: %s", orv_net_error_text());
		orv_net_close(s);
		return FAIL;
	}

	return SUCCEED;
}

int end_sender_batch(orv_connection& s)
{
	int ret = FAIL;

	if (FAIL == orv_net_recv(s, 0, 0))
	{
		orv_log(LOG_LEVEL_DEBUG, "send value error: %s", orv_net_error_text());
	}
	else
	{
		orv_log(LOG_LEVEL_DEBUG, "answer [%s]", s.data);

		if (FAIL == (ret = check_sender_response(s.data)))
			orv_log(LOG_LEVEL_WARNING, "incorrect answer from server [%s]", s.data);
	}

	// Reached after a failed read as well as after a checked answer, so the connection is closed
	// on both paths.
	orv_net_close(s);

	return ret;
}

int send_sender_batch(const sender_target& target, orv_json_writer& j)
{
	orv_connection s;

	if (SUCCEED != begin_sender_batch(target, j, s))
		return FAIL;

	return end_sender_batch(s);
}
