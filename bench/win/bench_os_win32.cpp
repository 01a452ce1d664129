// The Windows side of what the TLS load driver needs of bench_os: keeping
// the standard streams while the log file takes them, and sending each
// write of a socket at once.
#include "../bench_os.h"

#include <winsock2.h>
#include <io.h>

#include <cstdio>

namespace bench_os
{
// The log file takes the C runtime's descriptors 0-2 with _dup2; copies made
// with _dup before stay on the original streams.
std_streams_keeper::std_streams_keeper() : in_(_dup(0)), out_(_dup(1)), err_(_dup(2))
{
}

std_streams_keeper::~std_streams_keeper()
{
	std::fflush(stdout);
	std::fflush(stderr);

	const int saved[] = {in_, out_, err_};

	for (int i = 0; i < 3; i++)
	{
		// _dup2 closes the target first when it is open; the copy is then
		// released with _close.
		if (0 <= saved[i])
		{
			_dup2(saved[i], i);
			_close(saved[i]);
		}
	}
}

// Winsock sockets are handles that mbed TLS keeps in an int; TCP_NODELAY is
// a BOOL-sized option at level IPPROTO_TCP.
void no_delay(int fd)
{
	BOOL on = TRUE;

	setsockopt(static_cast<SOCKET>(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}
}  // namespace bench_os
