// The time bound of a whole check, its parameters and its connection, and
// the generic service probe: connect, optional request, greeting lines,
// optional closing text.
#include "simple_checks.h"

#include "orvlog.h"

#include <cmath>
#include <cstring>

check_deadline::check_deadline() : at_(orv_clock_elapsed_seconds() + orv_metric_settings().timeout)
{
}

int check_deadline::seconds_left() const
{
	double left = std::ceil(at_ - orv_clock_elapsed_seconds());

	return 1.0 > left ? 1 : static_cast<int>(left);
}

std::string check_host_param(const orv_item_request& request, int index, size_t max_bytes,
		const char* default_host)
{
	// Without a default host, an absent or empty parameter gives an empty string, so callers never
	// receive a null.
	if (orv_item_param_is_default(request, index))
		return nullptr != default_host ? default_host : "";

	std::string host = orv_item_param(request, index);

	if (host.size() > max_bytes)
		host.resize(max_bytes);

	return host;
}

bool check_parse_port(const char* text, unsigned short& port)
{
	return SUCCEED == orv_parse_unsigned(text, ORV_PARSE_UNLIMITED, &port);
}

int check_connect(orv_connection& s, const char* host, unsigned short port, const check_deadline& deadline)
{
	const std::string source_ip = orv_metric_settings().source_ip.value_or("");

	if (SUCCEED != orv_net_connect(s, source_ip.empty() ? nullptr : source_ip.c_str(), host, port,
			deadline.seconds_left(), ORV_CONNECTION_UNENCRYPTED, nullptr, nullptr))
	{
		return FAIL;
	}

	orv_net_set_deadline(s, deadline.at());

	return SUCCEED;
}

// Answers 1 when the service behaved as expected and 0 otherwise; network errors also give 0 and
// leave only a debug log line. With neither request, test nor closing, a successful connection is
// enough.
int orv_probe_service(const char* host, unsigned short port, const check_deadline& deadline, const char* request,
		greeting_test test, const char* closing)
{
	orv_connection s;
	bool failed = SUCCEED != check_connect(s, host, port, deadline);

	if (!failed && nullptr != request)
		failed = SUCCEED != orv_net_send(s, request, std::strlen(request), 0, 0);

	if (failed)
	{
		orv_log(LOG_LEVEL_DEBUG, "TCP expect network error: %s", orv_net_error_text());
		return 0;
	}

	greeting_step step = greeting_step::matched;

	if (nullptr != test)
	{
		const char* line;

		// Covers a connection that yields no line at all: the loop body never runs and the probe
		// fails.
		step = greeting_step::failed;

		while (nullptr != (line = orv_net_recv_line(s)))
		{
			// The test decides line by line: if it answers more, more, matched, three lines are
			// read and the loop ends.
			if (greeting_step::more == (step = test(line)))
				continue;

			if (greeting_step::failed == step)
				orv_log(LOG_LEVEL_DEBUG, "TCP expect content error, received [%s]", line);
			break;
		}

		// Running out of lines before a decision counts as failed.
		if (greeting_step::more == step)
			step = greeting_step::failed;
	}

	if (greeting_step::matched != step)
		return 0;

	// A closing text that cannot be sent turns an already matched greeting into 0.
	if (nullptr != closing && SUCCEED != orv_net_send(s, closing, std::strlen(closing), 0, 0))
	{
		orv_log(LOG_LEVEL_DEBUG, "TCP expect network error: %s", orv_net_error_text());
		return 0;
	}

	return 1;
}
