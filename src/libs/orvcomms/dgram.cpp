// Connected UDP sockets: one datagram out, one datagram in.
#include "comms_internal.h"
#include "comms_os.h"

#include <cstring>

// Sends and receives single datagrams on the connection's socket, repeating a call that was
// interrupted. A non-zero time limit is first stored in the connection and stays for later calls.
// A received datagram passes through the heap buffer, and s.data ends up at the static area or at
// that buffer, depending on its size.
int orv_dgram_send(orv_connection& s, const char* data, size_t length, int time_limit)
{
	if (0 != time_limit)
		orv_net_set_timeout(s, time_limit);

	for (;;)
	{
		if (0 <= comms_os::send(s.handle, data, length))
			return SUCCEED;

		int error_code = comms_os::last_error();

		if (comms_os::error_kind::interrupted != comms_os::classify(error_code))
		{
			net_error_set("sendto() failed: %s", comms_os::error_text(error_code));
			return FAIL;
		}
	}
}

int orv_dgram_recv(orv_connection& s, int time_limit)
{
	if (0 != time_limit)
		orv_net_set_timeout(s, time_limit);

	// The datagram lands in the heap buffer (kept for the next one) and moves
	// to the static area when it fits there.
	char* buffer = net_buffer_reserve(s, ORV_DGRAM_MAX + 1);
	long long n;
	int error_code = 0;

	s.received_length = 0;
	s.data = s.static_area;
	s.buffer_kind = ORV_BUFFER_STATIC;
	s.static_area[0] = '\0';

	for (;;)
	{
		orv_timeout_clear();

		double start = orv_clock_elapsed_seconds();

		n = comms_os::recv(s.handle, buffer, ORV_DGRAM_MAX, false);

		if (0 <= n)
			break;

		error_code = comms_os::last_error();

		comms_os::error_kind kind = comms_os::classify(error_code);

		if (0 != s.time_limit && (orv_clock_elapsed_seconds() - start > s.time_limit ||
				comms_os::error_kind::timed_out == kind || comms_os::error_kind::would_block == kind))
		{
			orv_timeout_set();
		}

		if (comms_os::error_kind::interrupted != kind)
		{
			net_error_set("recvfrom() failed: %s", comms_os::error_text(error_code));
			return FAIL;
		}
	}

	size_t size = static_cast<size_t>(n);

	if (ORV_STATIC_AREA_SIZE > size)
	{
		std::memcpy(s.static_area, buffer, size);
		s.static_area[size] = '\0';
	}
	else
	{
		buffer[size] = '\0';
		s.data = buffer;
		s.buffer_kind = ORV_BUFFER_DYNAMIC;
	}

	s.received_length = size;

	return SUCCEED;
}

void orv_dgram_close(orv_connection& s)
{
	orv_net_close(s);
}
