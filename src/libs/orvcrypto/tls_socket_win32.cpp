// The socket routines of a TLS session over Winsock.
#include "tls_internal.h"

#include <winsock2.h>

#include <mbedtls/net_sockets.h>

#include <climits>

namespace
{

SOCKET socket_of(void* context)
{
	return static_cast<SOCKET>(static_cast<orv_connection*>(context)->handle);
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
		case WSAEINTR:
			return want_code;
		case WSAEWOULDBLOCK:
		case WSAETIMEDOUT:
			// The socket's time-out passed.
			orv_timeout_set();
			return want_code;
		case WSAECONNRESET:
		case WSAECONNABORTED:
			return MBEDTLS_ERR_NET_CONN_RESET;
		default:
			return failed_code;
	}
}

}  // namespace

int tls_socket_send(void* context, const unsigned char* data, size_t size)
{
	int n = ::send(socket_of(context), reinterpret_cast<const char*>(data), clamp(size), 0);

	return SOCKET_ERROR == n ? failure(WSAGetLastError(), MBEDTLS_ERR_SSL_WANT_WRITE, MBEDTLS_ERR_NET_SEND_FAILED) :
			n;
}

int tls_socket_recv(void* context, unsigned char* buffer, size_t size)
{
	int n = ::recv(socket_of(context), reinterpret_cast<char*>(buffer), clamp(size), 0);

	return SOCKET_ERROR == n ? failure(WSAGetLastError(), MBEDTLS_ERR_SSL_WANT_READ, MBEDTLS_ERR_NET_RECV_FAILED) :
			n;
}

void tls_socket_no_delay(void* context)
{
	// TCP_NODELAY takes a BOOL; a non-zero value turns off the coalescing of
	// small sends (Nagle's algorithm) on a stream socket.
	BOOL on = TRUE;

	setsockopt(socket_of(context), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
}
