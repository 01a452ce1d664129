// The framed receive: the state machine of one message read over a reader
// that hands the input out in chunks of varying size. The first byte chooses
// the flags and whether the peer closes or stalls after the data, and seeds
// the chunk sizes.
#include "comms_internal.h"
#include "orvcomms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

struct feed
{
	std::string_view rest;
	uint32_t state;
	bool close_at_end;
	size_t taken = 0;
};

long long fuzz_read(orv_connection&, char* buffer, size_t size, void* context)
{
	auto* f = static_cast<feed*>(context);

	if (f->rest.empty())
	{
		if (f->close_at_end)
			return 0;
		net_error_set("ORV_TCP_READ() timed out");
		return FAIL;
	}

	f->state = f->state * 1103515245u + 12345u;

	const size_t chunk = 1 + (f->state >> 16) % 4096;
	const size_t n = std::min({size, chunk, f->rest.size()});

	std::memcpy(buffer, f->rest.data(), n);
	f->rest.remove_prefix(n);
	f->taken += n;
	return static_cast<long long>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (0 == size)
		return 0;

	const uint8_t control = data[0];
	const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

	for (const int flags : {0, ORV_NET_RECV_UNTIL_CLOSE})
	{
		orv_connection s;
		feed f{input, control, 0 == (control & 1)};

		std::strcpy(s.peer_text, "192.0.2.1");

		const long long rc = net_receive(s, flags, fuzz_read, &f);

		if (FAIL == rc)
			continue;

		check(rc >= 0 && static_cast<size_t>(rc) <= f.taken);
		check(s.received_length <= static_cast<size_t>(rc));
		check('\0' == s.data[s.received_length]);
		if (ORV_BUFFER_STATIC == s.buffer_kind)
			check(s.data == s.static_area && s.received_length < ORV_STATIC_AREA_SIZE);
		else
			check(s.data == s.dynamic_buffer.get() && s.received_length < s.dynamic_capacity);

		// A second message on the same connection reuses its buffers.
		(void)net_receive(s, flags, fuzz_read, &f);
	}

	return 0;
}
