// Low-level reads and writes with the timed-out mark, and sending messages.
#include "comms_internal.h"
#include "comms_os.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// The header and the first part of the body leave in one write of this size.
constexpr size_t SEND_BLOCK_SIZE = 16384;
// TLS records carry at most this much.
constexpr size_t TLS_PIECE_SIZE = 16384;

// A system call that ran past the connection's time limit, or that the
// system ended because its time-out passed, sets the timed-out mark.
bool time_limit_passed(const orv_connection& s, double start, long long rc, int error_code)
{
	if (0 == s.time_limit)
		return false;

	if (orv_clock_elapsed_seconds() - start > s.time_limit)
		return true;

	if (0 > rc)
	{
		comms_os::error_kind kind = comms_os::classify(error_code);

		return comms_os::error_kind::timed_out == kind || comms_os::error_kind::would_block == kind;
	}

	return false;
}

// The system call of a plain read or write: bytes transferred, or -1 with
// its error code. A non-blocking connection whose socket is not ready waits
// for it, as long as a blocking call's system time-out would let it; a wait
// that ran out gives the code such a call fails with, and a failed wait its
// own code.
template <typename plain_call>
long long call_when_ready(const orv_connection& s, bool writing, double start, plain_call plain, int& error_code)
{
	for (;;)
	{
		long long n = plain();

		error_code = 0 > n ? comms_os::last_error() : 0;

		if (0 <= n || !s.nonblocking || comms_os::error_kind::would_block != comms_os::classify(error_code))
			return n;

		const int rc = net_wait_ready(s, writing, start);

		if (TIMEOUT_ERROR == rc)
		{
			error_code = comms_os::timed_out_error();
			return n;
		}

		if (SUCCEED != rc)
		{
			error_code = comms_os::last_error();
			return n;
		}
	}
}

// One read or write: through TLS when the connection has it, else on the
// socket, tried again when a signal interrupts it, and on a non-blocking
// connection once the socket is ready within the time limit. The time limit
// is checked after every attempt; what names the call in the error texts.
template <typename tls_call, typename plain_call>
long long transfer(orv_connection& s, const char* what, bool writing, tls_call tls, plain_call plain)
{
	if (nullptr != s.tls_context)
	{
		std::string error;
		long long n = tls(error);

		if (FAIL == n)
			net_error_set("%s", error.c_str());

		return n;
	}

	for (;;)
	{
		orv_timeout_clear();

		double start = orv_clock_elapsed_seconds();
		int error_code = 0;
		long long n = call_when_ready(s, writing, start, plain, error_code);

		if (time_limit_passed(s, start, n, error_code))
			orv_timeout_set();

		if (SUCCEED == orv_timeout_passed())
		{
			net_error_set("%s timed out", what);
			return FAIL;
		}

		if (0 <= n)
			return n;

		if (comms_os::error_kind::interrupted != comms_os::classify(error_code))
		{
			net_error_set("%s failed: %s", what, comms_os::error_text(error_code));
			return FAIL;
		}
	}
}

// A connection with a deadline waits no longer than what is left of it; a
// read first waits for data within that time. A TLS session may hold data
// it has already decrypted, so there the TLS layer's own socket calls wait.
int within_deadline(orv_connection& s, const char* what, bool reading)
{
	if (nullptr != s.tls_context || SUCCEED == orv_net_deadline_wait(s, reading))
		return SUCCEED;

	net_error_set("%s timed out", what);

	return FAIL;
}

// The frame header of a body of length bytes.
void put_frame_header(char* out, uint64_t length)
{
	std::memcpy(out, ORV_FRAME_MAGIC, 4);
	out[4] = static_cast<char>(ORV_FRAME_VERSION);
	for (int i = 0; i < 8; i++)
		out[5 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

int write_all(orv_connection& s, const char* data, size_t length, size_t piece)
{
	while (0 < length)
	{
		long long n = net_write(s, data, std::min(length, piece));

		if (FAIL == n)
			return FAIL;

		data += n;
		length -= static_cast<size_t>(n);
	}

	return SUCCEED;
}

}

int orv_net_deadline_wait(const orv_connection& s, bool reading)
{
	if (0 == s.deadline)
		return SUCCEED;

	double left = s.deadline - orv_clock_elapsed_seconds();
	int ready = 0;

	if (0 < left && (!reading || TIMEOUT_ERROR != comms_os::wait_readable(&s.handle, 1,
			static_cast<unsigned>(left * 1000) + 1, ready)))
	{
		return SUCCEED;
	}

	orv_timeout_set();

	return FAIL;
}

long long net_read(orv_connection& s, char* buffer, size_t size)
{
	if (long long n = net_take_read_ahead(s, buffer, size); 0 <= n)
		return n;

	if (SUCCEED != within_deadline(s, "ORV_TCP_READ()", true))
		return FAIL;

	return transfer(s, "ORV_TCP_READ()", false,
			[&](std::string& error) { return s.tls_context->recv(s, buffer, size, error); },
			[&] { return comms_os::recv(s.handle, buffer, size, false); });
}

long long net_write(orv_connection& s, const char* data, size_t size)
{
	if (SUCCEED != within_deadline(s, "ORV_TCP_WRITE()", false))
		return FAIL;

	return transfer(s, "ORV_TCP_WRITE()", true,
			[&](std::string& error) { return s.tls_context->send(s, data, size, error); },
			[&] { return comms_os::send(s.handle, data, size); });
}

int orv_net_send(orv_connection& s, const char* data, size_t length, int flags, int time_limit)
{
	if (0 != time_limit)
		orv_net_set_timeout(s, time_limit);

	// Unencrypted data goes in as few writes as the system takes.
	size_t piece = nullptr != s.tls_context ? TLS_PIECE_SIZE : SIZE_MAX;

	if (0 != (flags & ORV_NET_SEND_HEADER) && nullptr == s.tls_context)
	{
		// The header and the body leave in one call; what the system did
		// not take then goes as usual.
		char header[ORV_FRAME_HEADER_SIZE];

		put_frame_header(header, length);

		if (SUCCEED != within_deadline(s, "ORV_TCP_WRITE()", false))
			return FAIL;

		long long n = transfer(s, "ORV_TCP_WRITE()", true, [](std::string&) { return static_cast<long long>(FAIL); },
				[&] { return comms_os::send_pair(s.handle, header, sizeof(header), data, length); });

		if (FAIL == n)
			return FAIL;

		size_t sent = static_cast<size_t>(n);

		if (sent < sizeof(header))
		{
			if (SUCCEED != write_all(s, header + sent, sizeof(header) - sent, piece))
				return FAIL;

			sent = sizeof(header);
		}

		return write_all(s, data + (sent - sizeof(header)), length - (sent - sizeof(header)), piece);
	}

	if (0 != (flags & ORV_NET_SEND_HEADER))
	{
		char block[SEND_BLOCK_SIZE];
		size_t first = std::min(length, SEND_BLOCK_SIZE - ORV_FRAME_HEADER_SIZE);

		put_frame_header(block, length);

		if (0 < first)
			std::memcpy(block + ORV_FRAME_HEADER_SIZE, data, first);

		if (SUCCEED != write_all(s, block, ORV_FRAME_HEADER_SIZE + first, SEND_BLOCK_SIZE))
			return FAIL;

		data += first;
		length -= first;
	}

	return write_all(s, data, length, piece);
}

long long orv_net_read(orv_connection& s, char* buffer, size_t size)
{
	return net_read(s, buffer, size);
}
