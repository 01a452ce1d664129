// The connection record: its buffers, time limit, ending an accepted
// connection and closing.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

// Manages one connection's buffers, system time-outs and teardown. net_end_connection() takes down
// TLS and an accepted socket first, then closes a handle that is left; orv_net_close() adds the
// buffers, and the destructor runs it. Bytes read early during an accept wait in the static area
// or in left_over until net_take_read_ahead() hands them out.
std::atomic<decltype(orv_tls_handshakes::connect)> tls_connect{nullptr};
std::atomic<decltype(orv_tls_handshakes::accept)> tls_accept{nullptr};

void reset_line_state(orv_connection& s)
{
	s.line_start = 0;
	s.line_end = 0;
	s.line_eof = false;
}

void drop_read_ahead(orv_connection& s)
{
	s.first_read = 0;
	s.first_read_pending = false;
	s.left_over.clear();
}

}

orv_connection::orv_connection() : data(static_area)
{
	static_area[0] = '\0';
}

orv_connection::~orv_connection()
{
	orv_net_close(*this);
}

void orv_net_install_tls(const orv_tls_handshakes& handshakes)
{
	tls_connect = handshakes.connect;
	tls_accept = handshakes.accept;
}

orv_tls_handshakes net_tls_handshakes()
{
	return {tls_connect.load(), tls_accept.load()};
}

char* net_buffer_reserve(orv_connection& s, size_t capacity)
{
	// The buffer only grows here. Growing may move the block, so a pointer taken earlier, s.data
	// included, must be fetched again.
	if (capacity > s.dynamic_capacity)
	{
		char* p = static_cast<char*>(ORV_REALLOC(s.dynamic_buffer.release(), capacity));

		s.dynamic_buffer.reset(p);
		s.dynamic_capacity = capacity;
	}

	return s.dynamic_buffer.get();
}

void net_buffer_release(orv_connection& s)
{
	s.dynamic_buffer.reset();
	s.dynamic_capacity = 0;
	// data may point into the heap block just freed, so it goes back to the static area.
	s.buffer_kind = ORV_BUFFER_STATIC;
	s.data = s.static_area;
	// Bytes the accept read ahead stay for the first read.
	if (!s.first_read_pending)
		s.static_area[0] = '\0';
}

void orv_net_set_timeout(orv_connection& s, int seconds)
{
	s.time_limit = seconds;

	// The system's time-outs bound blocking calls only; a non-blocking
	// connection's own waits keep to time_limit.
	if (ORV_SOCKET_NONE == s.handle || s.nonblocking)
		return;

	if (SUCCEED != comms_os::set_recv_timeout(s.handle, seconds))
	{
		orv_log(LOG_LEVEL_WARNING, "setsockopt() failed for SO_RCVTIMEO: %s",
				comms_os::error_text(comms_os::last_error()));
	}

	if (SUCCEED != comms_os::set_send_timeout(s.handle, seconds))
	{
		orv_log(LOG_LEVEL_WARNING, "setsockopt() failed for SO_SNDTIMEO: %s",
				comms_os::error_text(comms_os::last_error()));
	}
}

int net_wait_ready(const orv_connection& s, bool writing, double start)
{
	// Slices of at most this long keep the wait's milliseconds in range; a
	// time limit of 0 waits as long as it takes.
	constexpr unsigned slice_ms = 3600 * 1000;

	for (;;)
	{
		unsigned wait_ms = slice_ms;

		if (0 != s.time_limit)
		{
			const double left = s.time_limit - (orv_clock_elapsed_seconds() - start);

			if (0 >= left)
				return TIMEOUT_ERROR;

			wait_ms = static_cast<unsigned>(left * 1000) + 1;
		}

		int ready = 0;
		const int rc = writing ? comms_os::wait_writable(s.handle, wait_ms) :
				comms_os::wait_readable(&s.handle, 1, wait_ms, ready);

		if (TIMEOUT_ERROR != rc || 0 != s.time_limit)
			return rc;
	}
}

void orv_net_set_deadline(orv_connection& s, double deadline)
{
	s.deadline = deadline;
}

void orv_net_unaccept(orv_connection& s)
{
	if (nullptr != s.tls_context)
	{
		s.tls_context->shutdown(s);
		s.tls_context.reset();
	}

	if (0 == s.accepted)
		return;

	comms_os::shutdown_both(s.handle);
	comms_os::close(s.handle);
	s.handle = ORV_SOCKET_NONE;
	s.accepted = 0;
	s.nonblocking = false;
	reset_line_state(s);
	drop_read_ahead(s);
}

long long net_take_read_ahead(orv_connection& s, char* buffer, size_t size)
{
	if (s.first_read_pending)
	{
		// The receive's first read lands where the accept's read put the
		// bytes: nothing moves. A smaller read keeps the rest aside before
		// anything can overwrite it.
		const size_t n = std::min(size, s.first_read);

		s.first_read_pending = false;
		// With first_read 5 and size 2, two bytes are returned and three go to left_over for later
		// calls.
		s.left_over.assign(s.static_area + n, s.first_read - n);
		if (buffer != s.static_area)
			std::memmove(buffer, s.static_area, n);
		orv_timeout_clear();

		return static_cast<long long>(n);
	}

	// -1 says nothing was held back, where 0 could be taken for a closed peer.
	if (s.left_over.empty())
		return -1;

	const size_t n = std::min(size, s.left_over.size());

	std::memcpy(buffer, s.left_over.data(), n);
	s.left_over.erase(0, n);
	orv_timeout_clear();

	return static_cast<long long>(n);
}

void net_end_connection(orv_connection& s)
{
	orv_net_unaccept(s);
	reset_line_state(s);
	drop_read_ahead(s);

	if (ORV_SOCKET_NONE != s.handle)
	{
		comms_os::close(s.handle);
		s.handle = ORV_SOCKET_NONE;
	}

	s.nonblocking = false;
}

void orv_net_close(orv_connection& s)
{
	// This must come first: it clears first_read_pending, which lets the release empty the static
	// area.
	net_end_connection(s);
	net_buffer_release(s);
}
