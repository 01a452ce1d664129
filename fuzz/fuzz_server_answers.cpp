// The answers that the sender and the get program read: the input is what
// the server (or agent) sends back before it closes. The sender's end of a
// batch receives it over a connection and judges it (success, partial
// success or failure); the get program's text of the same bytes as an
// answer must be what its contract says: the text up to the first NUL, or
// the not-supported token with its message, without trailing line ends.
#include "batch_exchange.h"
#include "fuzz_peer.h"
#include "get_query.h"
#include "orvcomms.h"
#include "orvcommon.h"
#include "orvsysinfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

std::string_view without_line_ends(std::string_view text)
{
	while (!text.empty() && ('\r' == text.back() || '\n' == text.back()))
		text.remove_suffix(1);
	return text;
}

std::string_view up_to_nul(std::string_view text)
{
	return text.substr(0, text.find('\0'));
}

// The get program's text of an answer, from its contract.
std::string expected_answer_text(std::string_view answer)
{
	constexpr std::string_view token(ORV_NOTSUPPORTED);

	if (up_to_nul(answer) == token && answer.size() >= token.size() + 2)
		return std::string(token) + ": " + std::string(without_line_ends(up_to_nul(answer.substr(token.size() + 1))));

	return std::string(without_line_ends(up_to_nul(answer)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The sender prints the server's info line on standard output.
	static const bool quiet = nullptr != std::freopen("/dev/null", "w", stdout);
	(void)quiet;

	const std::string answer(reinterpret_cast<const char*>(data), size);

	check(expected_answer_text(answer) == get_answer_text(answer.c_str(), answer.size()));

	const fuzz_peer peer(data, size);
	orv_connection s;

	s.handle = peer.ours;

	const int result = end_sender_batch(s);

	check(SUCCEED == result || FAIL == result || ORV_SENDER_PARTIAL == result);

	return 0;
}
