// One passive check on an accepted connection: the key in, one framed
// answer out.
#include "listener.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "orvcommon.h"
#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{
constexpr std::string_view not_supported(ORV_NOTSUPPORTED);
// The largest passive request read. A key is one line of a check list or of a
// configuration file, 2048 bytes at most; 64 KiB is 32 times that and holds
// the longest command line Windows starts (32767 characters) in a
// system.run[] key, while a peer can no longer make a listener hold the
// framing's 128 MiB per request.
constexpr uint64_t passive_request_max = 65536;

void strip_line_ends(char* text)
{
	size_t length = std::strlen(text);

	while (0 < length && ('\r' == text[length - 1] || '\n' == text[length - 1]))
		text[--length] = '\0';
}

// The accept gave the connection its time limit, Timeout; sending and
// receiving keep it (0) instead of setting the same again.
int send_framed(orv_connection& s, std::string_view body)
{
	return orv_net_send(s, body.data(), body.size(), ORV_NET_SEND_HEADER, 0);
}

int answer(orv_connection& s, std::string& reply)
{
	orv_metric_result result;
	int ret = SUCCEED;
	const int dispatched = orv_dispatch_item(s.data, DISPATCH_ALIAS, result);

	// The item's own time is not the peer's: an item may take up to Timeout
	// and its answer still goes out. The answer, and the end of a TLS session
	// after it, have Timeout from here.
	orv_net_set_deadline(s, 0 == s.time_limit ? 0 : orv_clock_elapsed_seconds() + s.time_limit);

	if (SUCCEED == dispatched)
	{
		// A value without a text form has no answer at all.
		if (const std::string* text = orv_result_get(result, RESULT_TEXT); nullptr != text)
		{
			orv_log(LOG_LEVEL_DEBUG, "Sending back [%s]", text->c_str());
			ret = send_framed(s, *text);
		}
	}
	else if (const std::string* message = orv_result_get(result, RESULT_MSG); nullptr != message)
	{
		orv_log(LOG_LEVEL_DEBUG, "Sending back [%s: %s]", ORV_NOTSUPPORTED, message->c_str());

		// The token, a NUL, then the reason.
		reply.assign(not_supported);
		reply.push_back('\0');
		reply.append(*message);
		ret = send_framed(s, reply);
	}
	else
	{
		orv_log(LOG_LEVEL_DEBUG, "Sending back [%s]", ORV_NOTSUPPORTED);
		ret = send_framed(s, not_supported);
	}

	return ret;
}
}  // namespace

void listener_process_request(orv_connection& s, std::string& reply)
{
	int ret = FAIL;

	if (FAIL != orv_net_recv_limited(s, 0, 0, passive_request_max))
	{
		strip_line_ends(s.data);
		orv_log(LOG_LEVEL_DEBUG, "Requested [%s]", s.data);
		ret = answer(s, reply);
	}

	if (SUCCEED != ret)
		orv_log(LOG_LEVEL_DEBUG, "Process listener error: %s", orv_net_error_text());
}
