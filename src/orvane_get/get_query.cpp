// Asking the agent for one item: the connection, the request and the answer.
#include "get_query.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "orvcomms.h"
#include "orvcommon.h"
#include "orvcrypto.h"
#include "orvlog.h"

namespace
{
constexpr std::string_view not_supported = "ORV_NOTSUPPORTED";
// The most seconds the connection may take.
constexpr int connect_time_limit = 60;

constexpr const char* access_hint = "Check access restrictions in Orvane agent configuration";

std::string_view without_line_ends(std::string_view text)
{
	while (!text.empty() && ('\r' == text.back() || '\n' == text.back()))
		text.remove_suffix(1);

	return text;
}

const char* optional_text(const std::string& text)
{
	return text.empty() ? nullptr : text.c_str();
}

void print_line(std::string_view text)
{
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fputc('\n', stdout);
	std::fflush(stdout);
}
}  // namespace

get_connection choose_get_connection(const get_settings& settings)
{
	get_connection connection;
	orv_tls_client_connection tls;

	// The options have been checked: their connect kind is a known one.
	(void)orv_tls_client_connection_of(settings.tls, tls);
	connection.kind = tls.kind;
	connection.tls_arg1 = nullptr != tls.arg1 ? tls.arg1 : "";
	connection.tls_arg2 = nullptr != tls.arg2 ? tls.arg2 : "";

	return connection;
}

std::string get_answer_text(const char* data, std::size_t length)
{
	// The text up to the first NUL is what a plain answer shows.
	std::string_view text(data, strnlen(data, length));

	// A not-supported answer carries its message after a NUL, with at least
	// one byte of it.
	if (not_supported == text && not_supported.size() + 2 <= length)
	{
		const char* message = data + not_supported.size() + 1;
		std::string line(not_supported);

		line += ": ";
		line += without_line_ends(std::string_view(message, strnlen(message, length - not_supported.size() - 1)));

		return line;
	}

	return std::string(without_line_ends(text));
}

int query_agent(const get_settings& settings, const get_connection& connection)
{
	orv_connection s;

	if (SUCCEED != orv_net_connect(s, optional_text(settings.source_ip), settings.host.c_str(), settings.port,
			connect_time_limit, connection.kind, optional_text(connection.tls_arg1),
			optional_text(connection.tls_arg2)))
	{
		orv_print_stderr("Get value error: %s", orv_net_error_text());
		return FAIL;
	}

	const std::string request = settings.key + "\n";
	int ret = orv_net_send(s, request.data(), request.size(), 0, 0);
	bool closed_without_answer = false;

	if (SUCCEED == ret)
	{
		long long received = orv_net_recv(s, ORV_NET_RECV_UNTIL_CLOSE, 0);

		if (0 == received)
		{
			// The agent closes without a word on a peer it does not allow.
			orv_print_stderr("%s", access_hint);
			closed_without_answer = true;
			ret = FAIL;
		}
		else if (FAIL == received)
			ret = FAIL;
		else
			print_line(get_answer_text(s.data, s.received_length));
	}

	if (SUCCEED != ret && !closed_without_answer)
	{
		orv_print_stderr("Get value error: %s", orv_net_error_text());
		orv_print_stderr("%s", access_hint);
	}

	orv_net_close(s);

	return ret;
}
