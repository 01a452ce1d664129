// The per-thread socket error text.
#include "comms_internal.h"

#include <cstdarg>

namespace
{

// Keeps one error text per thread; the pointer from orv_net_error_text() shows whatever that
// thread's latest net_error_set() wrote.
thread_local char net_error[ORV_NET_ERROR_SIZE];

}

void net_error_set(const char* fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	orv_vformat_bounded(net_error, sizeof(net_error), fmt, args);
	va_end(args);
}

const char* orv_net_error_text()
{
	return net_error;
}
