// Reading a connection line by line, as the service checks read their
// peers' answers: every line that comes back must be the next line of the
// input, without its line feed and the carriage return before it, and cut
// to the longest line kept (the rest of a longer line is dropped).
#include "fuzz_peer.h"
#include "orvcomms.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Longer lines are cut to this many bytes.
constexpr size_t max_line = 65536;

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

// The next line of rest as the reader must give it, or false at the end.
bool next_line(std::string_view& rest, std::string_view& line)
{
	if (rest.empty())
		return false;

	const size_t lf = rest.find('\n');

	line = rest.substr(0, lf);
	rest = std::string_view::npos == lf ? std::string_view() : rest.substr(lf + 1);
	if (line.size() > max_line)
		line = line.substr(0, max_line);
	else if (std::string_view::npos != lf && !line.empty() && '\r' == line.back())
		line.remove_suffix(1);

	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const fuzz_peer peer(data, size);
	std::string_view rest(reinterpret_cast<const char*>(data), peer.sent);
	orv_connection s;

	s.handle = peer.ours;

	for (const char* line; nullptr != (line = orv_net_recv_line(s));)
	{
		std::string_view expected;

		check(next_line(rest, expected));
		check(s.data == line);
		check(expected.size() == s.received_length);
		check(0 == std::memcmp(expected.data(), line, expected.size()));
		check('\0' == line[s.received_length]);
	}
	check(rest.empty());

	return 0;
}
