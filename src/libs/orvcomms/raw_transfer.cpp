// The raw reads and writes under a TLS session: one system call each within
// the connection's deadline, its failure told apart as the session needs.
#include "comms_internal.h"
#include "comms_os.h"

namespace
{

// The result of a read or write of n bytes (negative: failed).
long long outcome(long long n)
{
	if (0 <= n)
		return n;

	switch (comms_os::classify(comms_os::last_error()))
	{
		case comms_os::error_kind::interrupted:
			return ORV_NET_RAW_AGAIN;
		case comms_os::error_kind::would_block:
		case comms_os::error_kind::timed_out:
			// The socket's time-out passed.
			orv_timeout_set();
			return ORV_NET_RAW_AGAIN;
		case comms_os::error_kind::reset:
			return ORV_NET_RAW_RESET;
		default:
			return ORV_NET_RAW_FAILED;
	}
}

}  // namespace

// A connection with a deadline waits for its peer no longer than what is
// left of it, however the peer spaces the bytes of a record: the timed-out
// mark that the wait sets then ends the session's loop.
long long orv_net_raw_read(orv_connection& s, void* buffer, size_t size)
{
	if (SUCCEED != orv_net_deadline_wait(s, true))
		return ORV_NET_RAW_AGAIN;

	return outcome(comms_os::recv(s.handle, static_cast<char*>(buffer), size, false));
}

long long orv_net_raw_write(orv_connection& s, const void* data, size_t size)
{
	if (SUCCEED != orv_net_deadline_wait(s, false))
		return ORV_NET_RAW_AGAIN;

	return outcome(comms_os::send(s.handle, static_cast<const char*>(data), size));
}

void orv_net_send_at_once(orv_connection& s)
{
	(void)comms_os::set_no_delay(s.handle);
}
