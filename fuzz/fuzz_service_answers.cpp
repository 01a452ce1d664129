// What a network service answers to the agent's service checks. The first
// input byte picks the check, the second where the answer is cut into two
// writes; the rest is the answer. A peer thread on a loopback listener takes
// the check's connection, writes the answer, closes its side and keeps what
// the check sent back until the check closes. The NTP response is handed to
// its reader directly, and also sent as the answer datagram of a loopback
// peer (a datagram has no split): with the request's transmit time copied
// into it when the second byte is odd, so that the later fields are reached.
//
// Whatever the answer, a check ends (the peer's end of data ends it), its
// value is 0 or 1, and what it sent back is what it promises for that value:
// the closing text after a good greeting, the SSH identification or "0\n",
// telnet option answers, the page request; a page comes back whole, and the
// regexp item finds the status line that a plain reading finds.
#include "ntp_packet.h"
#include "simple_checks.h"

#include "orvsysinfo.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

int listener = -1;
unsigned short listener_port = 0;
int datagrams = -1;
unsigned short datagram_port = 0;

void setup()
{
	listener = socket(AF_INET, SOCK_STREAM, 0);
	if (0 > listener)
		std::abort();

	sockaddr_in addr{};

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	addr.sin_port = 0;

	socklen_t len = sizeof(addr);

	if (0 != bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || 0 != listen(listener, 4) ||
			0 != getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len))
	{
		std::abort();
	}
	listener_port = ntohs(addr.sin_port);

	datagrams = socket(AF_INET, SOCK_DGRAM, 0);
	addr.sin_port = 0;
	len = sizeof(addr);
	if (0 > datagrams || 0 != bind(datagrams, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) ||
			0 != getsockname(datagrams, reinterpret_cast<sockaddr*>(&addr), &len))
	{
		std::abort();
	}
	datagram_port = ntohs(addr.sin_port);
	// The check's whole time: a peer that closed ends every check long before.
	orv_metric_settings().timeout = 3;
}

// The peer's side of one check: takes the connection, writes the answer in
// two parts, closes its writing side and returns what the check sent.
std::string serve(std::string_view first, std::string_view second)
{
	pollfd p{listener, POLLIN, 0};

	// Every check here connects: no connection within the check's time is a fault.
	check(1 == poll(&p, 1, 10000));

	int peer = accept(listener, nullptr, nullptr);

	check(0 <= peer);

	// Closing with a reset leaves no connection waiting out its time on
	// either side, so that thousands of checks a second find free ports.
	linger no_linger{1, 0};

	(void)setsockopt(peer, SOL_SOCKET, SO_LINGER, &no_linger, sizeof(no_linger));

	bool writing = true;

	for (std::string_view part : {first, second})
	{
		while (writing && !part.empty())
		{
			ssize_t n = send(peer, part.data(), part.size(), MSG_NOSIGNAL);

			// The check stops reading once it has decided, and closes.
			if (0 >= n)
				writing = false;
			else
				part.remove_prefix(static_cast<size_t>(n));
		}
	}
	shutdown(peer, SHUT_WR);

	std::string back;
	char buffer[4096];

	for (;;)
	{
		ssize_t n = recv(peer, buffer, sizeof(buffer), 0);

		if (0 >= n)
			break;
		back.append(buffer, static_cast<size_t>(n));
	}
	close(peer);

	return back;
}

bool is_prefix(std::string_view text, std::string_view of)
{
	return text.size() <= of.size() && of.starts_with(text);
}

// The first line of the answer as a greeting test sees it, when it is plain
// enough to tell: ended by "\n" or "\r\n" early, no NUL and no other "\r".
bool plain_first_line(std::string_view answer, std::string_view& line)
{
	size_t lf = answer.find('\n');

	if (std::string_view::npos == lf || 200 < lf)
		return false;
	line = answer.substr(0, lf);
	if (line.ends_with('\r'))
		line.remove_suffix(1);

	return std::string_view::npos == line.find_first_of(std::string_view("\r\0", 2));
}

// The telnet exchange as the check makes it over the whole answer: whether a
// login prompt came, and the option answers sent until then.
bool telnet_expected(std::string_view answer, std::string& replies)
{
	constexpr unsigned char IAC = 255, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, DONT = 254;
	size_t kept = 0;
	unsigned char last = 0;

	for (size_t i = 0; i < answer.size(); i++)
	{
		unsigned char c = static_cast<unsigned char>(answer[i]);

		if (IAC == c)
		{
			if (++i == answer.size())
				return false;
			c = static_cast<unsigned char>(answer[i]);
			if (WILL <= c && IAC != c)
			{
				if (++i == answer.size())
					return false;

				unsigned char option = static_cast<unsigned char>(answer[i]);
				auto put = [&replies](std::initializer_list<unsigned char> bytes) {
					replies.append(bytes.begin(), bytes.end());
				};

				if (DO == c && 31 == option)
					put({IAC, WILL, 31, IAC, SB, 31, 0x05, 0x00, 0x00, 0x78, IAC, SE});
				else if (DO == c && 3 == option)
					put({IAC, WILL, 3});
				else if (DO == c || DONT == c)
					put({IAC, WONT, option});
				else if (WILL == c)
					put({IAC, 3 == option ? DO : DONT, option});
				else
					put({IAC, DONT, option});
				continue;
			}
			if (IAC != c)
				continue;
		}
		if (65536 > kept)
		{
			kept++;
			if (' ' != c && '\t' != c)
				last = c;
		}
		if (':' == last)
			return true;
	}

	return false;
}

bool ntp_fields_good(const unsigned char* request, const unsigned char* response)
{
	static constexpr unsigned char zero[8] = {};

	return 0 == std::memcmp(response + 24, request + 40, 8) && 3 == ((response[0] >> 3) & 7) &&
			4 == (response[0] & 7) && 16 > response[1] && 0 != std::memcmp(response + 40, zero, 8);
}

void fuzz_ntp(bool echo, std::string_view answer)
{
	unsigned char request[NTP_PACKET_SIZE];
	std::string response(answer);
	std::string why;

	ntp_make_request(request, 1e9 + static_cast<double>(answer.size()));
	if (echo && NTP_PACKET_SIZE <= response.size())
		response.replace(24, 8, reinterpret_cast<const char*>(request) + 40, 8);

	const auto* bytes = reinterpret_cast<const unsigned char*>(response.data());
	bool good = ntp_check_response(request, bytes, response.size(), why);

	check(good == (NTP_PACKET_SIZE == response.size() && ntp_fields_good(request, bytes)));
	check(good == why.empty());
}

// The NTP check end to end: the peer answers the request datagram with the
// input, the request's transmit time copied in when echo is set.
void fuzz_ntp_exchange(bool echo, std::string_view answer)
{
	const std::string port = std::to_string(datagram_port);
	orv_item_request request;
	orv_metric_result result;
	bool expected = false;

	request.key = "net.udp.service";
	for (const char* param : {"ntp", "127.0.0.1", port.c_str()})
		orv_add_item_param(request, param);

	std::thread peer([&] {
		pollfd p{datagrams, POLLIN, 0};

		// The check always sends its request: none within its time is a fault.
		check(1 == poll(&p, 1, 10000));

		unsigned char asked[NTP_PACKET_SIZE + 1];
		sockaddr_in from{};
		socklen_t from_len = sizeof(from);
		ssize_t n = recvfrom(datagrams, asked, sizeof(asked), 0, reinterpret_cast<sockaddr*>(&from), &from_len);

		check(static_cast<ssize_t>(NTP_PACKET_SIZE) == n);

		std::string response(answer);

		if (echo && NTP_PACKET_SIZE <= response.size())
			response.replace(24, 8, reinterpret_cast<const char*>(asked) + 40, 8);
		expected = NTP_PACKET_SIZE == response.size() &&
				ntp_fields_good(asked, reinterpret_cast<const unsigned char*>(response.data()));
		check(static_cast<ssize_t>(response.size()) == sendto(datagrams, response.data(), response.size(), 0,
				reinterpret_cast<sockaddr*>(&from), from_len));
	});
	int rc = net_service(request, result);

	peer.join();

	check(METRIC_OK == rc);
	check(RESULT_UINT64 == result.present);
	check((expected ? 1u : 0u) == result.uint_value);
}

struct service
{
	const char* name;
	const char* prefix;   // what a good greeting's first line begins with
	const char* closing;  // sent after a good greeting
};

constexpr service services[] = {
	{"ssh", nullptr, nullptr},
	{"smtp", "220", "QUIT\r\n"},
	{"ftp", nullptr, "QUIT\r\n"},
	{"http", nullptr, nullptr},
	{"pop", "+OK", "QUIT\r\n"},
	{"nntp", nullptr, "QUIT\r\n"},
	{"imap", "* OK", "a1 LOGOUT\r\n"},
	{"tcp", nullptr, nullptr},
	{"telnet", nullptr, nullptr},
};
constexpr size_t service_count = sizeof(services) / sizeof(services[0]);

// One handler run against the peer: the result and what the check sent.
int run(int (*handler)(const orv_item_request&, orv_metric_result&), const char* key,
		std::initializer_list<const char*> params, std::string_view answer, size_t cut, orv_metric_result& result,
		std::string& back)
{
	orv_item_request request;

	request.key = key;
	for (const char* param : params)
		orv_add_item_param(request, param);

	std::thread peer([&] { back = serve(answer.substr(0, cut), answer.substr(cut)); });
	int rc = handler(request, result);

	peer.join();

	return rc;
}

void fuzz_service(const service& svc, bool perf, std::string_view answer, size_t cut)
{
	const std::string port = std::to_string(listener_port);
	orv_metric_result result;
	std::string back;
	int rc = run(perf ? net_service_perf : net_service, perf ? "net.tcp.service.perf" : "net.tcp.service",
			{svc.name, "127.0.0.1", port.c_str()}, answer, cut, result, back);

	check(METRIC_OK == rc);

	bool good;

	if (perf)
	{
		check(RESULT_DOUBLE == result.present);
		// A failed check is 0; a good one takes at least the smallest time.
		check(0.0 == result.dbl_value || 0.0001 <= result.dbl_value);
		good = 0.0 != result.dbl_value;
	}
	else
	{
		check(RESULT_UINT64 == result.present);
		check(0 == result.uint_value || 1 == result.uint_value);
		good = 1 == result.uint_value;
	}

	const std::string_view name = svc.name;

	if ("ssh" == name)
	{
		// A good answer has a complete line that begins with "SSH-".
		check(!good || answer.starts_with("SSH-") || std::string_view::npos != answer.find("\nSSH-"));
		check(good ? back.empty() || back.starts_with("SSH-") : is_prefix(back, "0\n"));
		return;
	}

	if ("telnet" == name)
	{
		std::string replies;

		check(good == telnet_expected(answer, replies));
		check(is_prefix(back, replies));
		return;
	}

	// The checks without a greeting only need the connection.
	if ("http" == name || "tcp" == name)
	{
		check(good && back.empty());
		return;
	}

	check(is_prefix(back, good ? svc.closing : ""));

	if ("ftp" == name)
	{
		check(!good || answer.starts_with("220 ") || std::string_view::npos != answer.find("\n220 "));
		return;
	}

	std::string_view line;
	bool plain = plain_first_line(answer, line);

	if ("nntp" == name)
	{
		bool begins = answer.starts_with("200") || answer.starts_with("201");

		check(!good || begins);
		check(!plain || good == begins);
		return;
	}

	check(!good || answer.starts_with(svc.prefix));

	if ("smtp" == name)
	{
		// A first line that is exactly "220" or begins with "220 " is good
		// at once; "220-" goes on to the next line.
		if (plain && (line == "220" || line.starts_with("220 ")))
			check(good);
		return;
	}

	check(!plain || good == line.starts_with(svc.prefix));
}

// The status code of the first line that begins with an HTTP status, the
// way the page's lines are cut for the regexp item; empty when none does.
std::string first_status(std::string_view page)
{
	while (!page.empty())
	{
		size_t lf = page.find('\n');
		std::string_view line = page.substr(0, lf);

		page = std::string_view::npos == lf ? std::string_view() : page.substr(lf + 1);
		line = line.substr(0, line.find('\0'));
		if (12 <= line.size() && (line.starts_with("HTTP/1.0 ") || line.starts_with("HTTP/1.1 ")) &&
				std::isdigit(static_cast<unsigned char>(line[9])) &&
				std::isdigit(static_cast<unsigned char>(line[10])) &&
				std::isdigit(static_cast<unsigned char>(line[11])))
		{
			return std::string(line.substr(9, 3));
		}
	}

	return "";
}

enum class page_item
{
	get,
	perf,
	regexp,
};

void fuzz_page(page_item item, std::string_view answer, size_t cut)
{
	const std::string port = std::to_string(listener_port);
	orv_metric_result result;
	std::string back;
	int rc;

	switch (item)
	{
		case page_item::get:
			rc = run(web_page_get, "web.page.get", {"127.0.0.1", "/", port.c_str()}, answer, cut, result, back);
			break;
		case page_item::perf:
			rc = run(web_page_perf, "web.page.perf", {"127.0.0.1", "/", port.c_str()}, answer, cut, result, back);
			break;
		default:
			rc = run(web_page_regexp, "web.page.regexp",
					{"127.0.0.1", "/", port.c_str(), "^HTTP/1\\.[01] ([0-9]{3})", "", "\\1"}, answer, cut, result,
					back);
			break;
	}

	check(METRIC_OK == rc);
	check(is_prefix(back, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));

	if (page_item::perf == item)
	{
		check(RESULT_DOUBLE == result.present);
		check(0.0 <= result.dbl_value);
		return;
	}

	if (page_item::regexp == item)
	{
		check(RESULT_STR == result.present);
		check(first_status(answer) == result.str_value);
		return;
	}

	check(RESULT_TEXT == result.present);

	// The page is the whole answer (shorter than what is kept), without
	// the line ends at its end.
	std::string_view page(answer);

	while (!page.empty() && ('\r' == page.back() || '\n' == page.back()))
		page.remove_suffix(1);
	check(result.text_value == page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool ready = (setup(), true);
	(void)ready;

	if (2 > size)
		return 0;

	const unsigned pick = data[0] % (2 * service_count + 5);
	std::string_view answer(reinterpret_cast<const char*>(data) + 2, size - 2);
	const size_t cut = answer.empty() ? 0 : data[1] % (answer.size() + 1);

	if (2 * service_count == pick)
		fuzz_ntp(0 != (data[1] & 1), answer);
	else if (2 * service_count + 1 == pick)
		fuzz_page(page_item::get, answer, cut);
	else if (2 * service_count + 2 == pick)
		fuzz_ntp_exchange(0 != (data[1] & 1), answer);
	else if (2 * service_count + 3 == pick)
		fuzz_page(page_item::perf, answer, cut);
	else if (2 * service_count + 4 == pick)
		fuzz_page(page_item::regexp, answer, cut);
	else
		fuzz_service(services[pick % service_count], service_count <= pick, answer, cut);

	return 0;
}
