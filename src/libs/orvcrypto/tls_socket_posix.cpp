// The socket routines of a TLS session over BSD sockets.
#include "tls_internal.h"

#include <mbedtls/net_sockets.h>

#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace
{

int fd_of(void* context)
{
	return static_cast<int>(static_cast<orv_connection*>(context)->handle);
}

int clamp(size_t size)
{
	return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

// The library's code for a failed call; want_code asks for another try.
int failure(int err, int want_code, int failed_code)
{
	switch (err)
	{
		case EINTR:
			return want_code;
		case EAGAIN:
#if EWOULDBLOCK != EAGAIN
		case EWOULDBLOCK:
#endif
		case ETIMEDOUT:
			// The socket's time-out passed.
			orv_timeout_set();
			return want_code;
		case EPIPE:
		case ECONNRESET:
			return MBEDTLS_ERR_NET_CONN_RESET;
		default:
			return failed_code;
	}
}

}  // namespace

int tls_socket_send(void* context, const unsigned char* data, size_t size)
{
	ssize_t n = ::send(fd_of(context), data, static_cast<size_t>(clamp(size)), MSG_NOSIGNAL);

	return 0 > n ? failure(errno, MBEDTLS_ERR_SSL_WANT_WRITE, MBEDTLS_ERR_NET_SEND_FAILED) : static_cast<int>(n);
}

int tls_socket_recv(void* context, unsigned char* buffer, size_t size)
{
	ssize_t n = ::recv(fd_of(context), buffer, static_cast<size_t>(clamp(size)), 0);

	return 0 > n ? failure(errno, MBEDTLS_ERR_SSL_WANT_READ, MBEDTLS_ERR_NET_RECV_FAILED) : static_cast<int>(n);
}

void tls_socket_no_delay(void* context)
{
	int on = 1;

	// Turns off the coalescing of small writes (Nagle's algorithm).
	setsockopt(fd_of(context), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}
