// web.page.get, web.page.perf and web.page.regexp: one HTTP/1.1 GET with
// "Connection: close", the raw response kept up to each item's bound.
#include "simple_checks.h"

#include "orvregexp.h"

#include <algorithm>
#include <string_view>

namespace
{

// Sends one GET request and turns the raw response, status line and headers included, into a text,
// a duration or the first matching line. Each item checks its parameter count, lets
// read_page_params fill a page_params and passes that to fetch_page, which collects the bytes up
// to the item's bound. A failing step leaves its message in the result, and the item returns
// METRIC_FAIL without going further.
constexpr size_t max_host_bytes = 2047, max_path_bytes = 2047;
constexpr unsigned short default_port = 80;
// What each item keeps of a response.
constexpr size_t get_keep = 65535, regexp_keep = 1048575;

struct page_params
{
	std::string host;
	std::string path;
	unsigned short port = default_port;
};

// The parameters that the three items share: host, path and port.
int read_page_params(const orv_item_request& request, page_params& params, orv_metric_result& result)
{
	// The host is required, while a port left out is accepted below.
	if (orv_item_param_is_default(request, 0))
	{
		orv_result_set_msg(result, "Invalid first parameter.");
		return METRIC_FAIL;
	}

	params.host = check_host_param(request, 0, max_host_bytes, nullptr);
	params.path = check_host_param(request, 1, max_path_bytes, nullptr);

	// A default third parameter skips the parse, so port keeps the 80 from its initialiser.
	if (!orv_item_param_is_default(request, 2) && !check_parse_port(orv_item_param(request, 2), params.port))
	{
		orv_result_set_msg(result, "Invalid third parameter.");
		return METRIC_FAIL;
	}

	return METRIC_OK;
}

// The text before the first control character, or npos when there is none.
size_t control_character(std::string_view text)
{
	// Gives an index, not text: "ab\tc" yields 2. Bytes from 128 up pass, so UTF-8 text is
	// accepted, and so does a space.
	for (size_t i = 0; i < text.size(); i++)
	{
		auto c = static_cast<unsigned char>(text[i]);

		if ((1 <= c && c <= 31) || 127 == c)
			return i;
	}

	return std::string_view::npos;
}

// Fetches the page and keeps at most keep bytes of the response in page;
// past that the connection is read no further, except with keep 0 (the
// whole response is read, and dropped). METRIC_FAIL with the message set.
int fetch_page(const page_params& params, size_t keep, std::string& page, orv_metric_result& result)
{
	// Host and path go into the request text as they are; a CR or LF in either would end its line
	// early and start another header.
	if (size_t at = control_character(params.host); std::string_view::npos != at)
	{
		// The index serves as the %.*s precision, so the message shows just the part before the
		// refused character.
		orv_result_set_msg(result, orv_format("Incorrect hostname expression. Check hostname part after: %.*s.",
				static_cast<int>(at), params.host.c_str()));
		return METRIC_FAIL;
	}

	if (size_t at = control_character(params.path); std::string_view::npos != at)
	{
		orv_result_set_msg(result, orv_format("Incorrect path expression. Check path part after: %.*s.",
				static_cast<int>(at), params.path.c_str()));
		return METRIC_FAIL;
	}

	check_deadline deadline;
	orv_connection s;
	// A path without a leading slash gets one: "index.html" is requested as "/index.html" and an
	// empty path as "/". "Connection: close" matters to the read loop, which looks at no length
	// header and takes the peer's close as the end.
	std::string request = orv_format("GET %s%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n",
			params.path.starts_with('/') ? "" : "/", params.path.c_str(), params.host.c_str());
	// The send is tried only after a successful connect; either failure skips the read loop and
	// ends in the shared error message.
	bool failed = SUCCEED != check_connect(s, params.host.c_str(), params.port, deadline) ||
			SUCCEED != orv_net_send(s, request.data(), request.size(), 0, 0);

	page.clear();

	while (!failed && (0 == keep || page.size() < keep))
	{
		char buffer[16384];
		// Asking for no more than the space left keeps page within its bound: with keep 65535 and
		// 65000 bytes held, the next read asks for 535.
		size_t room = 0 == keep ? sizeof(buffer) : std::min(sizeof(buffer), keep - page.size());
		long long n = orv_net_read(s, buffer, room);

		// A negative count is an error and fails the item even if part of the page has arrived.
		// Zero is the normal end, so a peer that closes without sending anything gives an empty
		// page and METRIC_OK.
		if (0 > n)
			failed = true;
		else if (0 == n)
			break;
		else if (0 != keep)
			page.append(buffer, static_cast<size_t>(n));
	}

	if (failed)
	{
		orv_result_set_msg(result, orv_format("HTTP get error: %s", orv_net_error_text()));
		return METRIC_FAIL;
	}

	return METRIC_OK;
}

}  // namespace

int web_page_get(const orv_item_request& request, orv_metric_result& result)
{
	page_params params;
	std::string page;

	if (3 < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	if (METRIC_OK != read_page_params(request, params, result) ||
			METRIC_OK != fetch_page(params, get_keep, page, result))
	{
		return METRIC_FAIL;
	}

	orv_strip_right(page, "\r\n");
	orv_result_set_text(result, page);

	return METRIC_OK;
}

int web_page_perf(const orv_item_request& request, orv_metric_result& result)
{
	page_params params;
	std::string page;

	if (3 < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	if (METRIC_OK != read_page_params(request, params, result))
		return METRIC_FAIL;

	// The clock starts after the parameters are read, so the time covers connecting, sending and
	// reading up to the close, plus building the request.
	double start = orv_clock_seconds();

	if (METRIC_OK != fetch_page(params, 0, page, result))
		return METRIC_FAIL;

	orv_result_set_dbl(result, orv_clock_seconds() - start);

	return METRIC_OK;
}

int web_page_regexp(const orv_item_request& request, orv_metric_result& result)
{
	page_params params;
	std::string page;

	if (6 < request.param_count())
	{
		orv_result_set_msg(result, "Too many parameters.");
		return METRIC_FAIL;
	}

	if (4 > request.param_count())
	{
		orv_result_set_msg(result, "Invalid number of parameters.");
		return METRIC_FAIL;
	}

	if (METRIC_OK != read_page_params(request, params, result))
		return METRIC_FAIL;

	unsigned length;

	// The length is checked and otherwise not used.
	if (!orv_item_param_is_default(request, 4) &&
			SUCCEED != orv_parse_unsigned(orv_item_param(request, 4), ORV_PARSE_UNLIMITED, &length, 0, 2147483646))
	{
		orv_result_set_msg(result, "Invalid fifth parameter.");
		return METRIC_FAIL;
	}

	const char* output = orv_item_param_is_default(request, 5) ? "\\0" : orv_item_param(request, 5);

	if (METRIC_OK != fetch_page(params, regexp_keep, page, result))
		return METRIC_FAIL;

	const char* pattern = orv_item_param(request, 3);
	std::string_view rest = page;
	// the page's lines together get the item's time once more
	regexp_deadline matching(orv_metric_settings().timeout);

	while (!rest.empty())
	{
		size_t lf = rest.find('\n');
		std::string line(rest.substr(0, lf));

		rest = std::string_view::npos == lf ? std::string_view() : rest.substr(lf + 1);

		if (!line.empty() && '\r' == line.back() && std::string_view::npos != lf)
			line.pop_back();

		if (auto out = regexp_substitute(line.c_str(), pattern, output, ORV_REG_EXTENDED | ORV_REG_NEWLINE))
		{
			orv_result_set_str(result, *out);
			return METRIC_OK;
		}

		if (regexp_timed_out())
		{
			orv_result_set_msg(result, "Timeout while processing item.");
			return METRIC_FAIL;
		}
	}

	orv_result_set_str(result, "");

	return METRIC_OK;
}
