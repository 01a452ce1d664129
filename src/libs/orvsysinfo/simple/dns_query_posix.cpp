// The DNS query through the C library's resolver, which reads the system's
// resolver configuration; the raw answer is read by dns_parse_answer().
#include "dns_records.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>

#include <cstring>
#include <memory>

namespace
{

// The resolver state of one query, closed when it goes.
struct resolver_state
{
	struct __res_state state;

	resolver_state() { std::memset(&state, 0, sizeof(state)); }
	~resolver_state() { res_nclose(&state); }
	resolver_state(const resolver_state&) = delete;
	resolver_state& operator=(const resolver_state&) = delete;
};

// A whole TCP answer fits; a UDP one is much smaller.
constexpr int answer_size = 65535;

}  // namespace

bool dns_query(const std::string& zone, uint16_t type, bool tcp, std::vector<dns_record>& records, int& status)
{
	auto res = std::make_unique<resolver_state>();
	auto answer = std::make_unique<unsigned char[]>(answer_size);

	if (0 != res_ninit(&res->state))
	{
		status = NETDB_INTERNAL;
		return false;
	}

	// This resolver keeps no cache to bypass; TCP is asked for explicitly.
	if (tcp)
		res->state.options |= RES_USEVC;

	int len = res_nquery(&res->state, zone.c_str(), ns_c_in, type, answer.get(), answer_size);

	if (0 > len)
	{
		status = res->state.res_h_errno;
		return false;
	}

	if (!dns_parse_answer(answer.get(), static_cast<size_t>(len < answer_size ? len : answer_size), records))
	{
		// A malformed answer is an unrecoverable failure of the query.
		status = NO_RECOVERY;
		return false;
	}

	return true;
}
