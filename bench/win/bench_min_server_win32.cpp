// The least a passive check can cost a Windows program: threads threads on
// one listening socket of 127.0.0.1:port, each accepting a connection,
// reading once, writing the framed answer "1" and closing. The reference of
// bench_passive when it drives the Windows agent under Wine: built with the
// same toolchain and run under the same Wine, so that Wine's own costs are
// in both figures. Runs until it is interrupted.
//
// To tell what the agent's extra socket calls cost, the server can make
// them too (a comma-separated list; none by default):
//   nonblocking  a non-blocking listener, a wait in select() when no
//                connection waits, and the accepted socket made blocking
//   timeouts     the receive and send time-outs set on every connection
//   shutdown     both directions shut down before the close
//   peer         the peer's address taken with the connection, as the
//                check of a peer against the allowed hosts needs it
//   noinherit    the accepted socket's inheritance switched off, so that
//                commands the program starts do not get the connection
//
//   bench_min_server_win32.exe <port> [threads, default 3] [calls]
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../bench_frame.h"

namespace
{
struct extra_calls
{
	bool nonblocking = false;
	bool timeouts = false;
	bool shutdown = false;
	bool peer = false;
	bool noinherit = false;
};

// A connection of a non-blocking listener: accept fails with WSAEWOULDBLOCK
// while none waits, and select() reports the listener readable when one
// does.
SOCKET accept_one(SOCKET listener, const extra_calls& extra)
{
	sockaddr_storage peer;
	int peer_length = sizeof(peer);

	return extra.peer ? accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_length) :
			accept(listener, nullptr, nullptr);
}

SOCKET accept_nonblocking(SOCKET listener, const extra_calls& extra)
{
	for (;;)
	{
		SOCKET conn = accept_one(listener, extra);

		if (INVALID_SOCKET != conn || WSAEWOULDBLOCK != WSAGetLastError())
			return conn;

		fd_set readable;
		timeval limit{0, 500000};

		FD_ZERO(&readable);
		FD_SET(listener, &readable);
		select(0, &readable, nullptr, nullptr, &limit);
	}
}

void serve(SOCKET listener, const std::string& answer, extra_calls extra)
{
	char buffer[2048];

	for (;;)
	{
		SOCKET conn = extra.nonblocking ? accept_nonblocking(listener, extra) : accept_one(listener, extra);

		// accept returns INVALID_SOCKET on failure; a connection reset by
		// the peer before it was taken is not the listener's end.
		if (INVALID_SOCKET == conn)
		{
			if (WSAECONNRESET == WSAGetLastError() || WSAEINTR == WSAGetLastError())
				continue;
			std::exit(1);
		}

		// An accepted socket has the listener's non-blocking mode; the
		// time-outs are DWORD milliseconds.
		if (extra.nonblocking)
		{
			u_long blocking = 0;

			ioctlsocket(conn, FIONBIO, &blocking);
		}
		// Clearing HANDLE_FLAG_INHERIT makes the handle non-inheritable.
		if (extra.noinherit)
			SetHandleInformation(reinterpret_cast<HANDLE>(conn), HANDLE_FLAG_INHERIT, 0);
		if (extra.timeouts)
		{
			DWORD ms = 3000;

			setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
			setsockopt(conn, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
		}

		// recv returns the bytes read, 0 at the peer's end or SOCKET_ERROR;
		// send may write fewer bytes than asked, so it is repeated.
		if (0 < recv(conn, buffer, sizeof(buffer), 0))
		{
			for (size_t sent = 0; sent < answer.size();)
			{
				int n = send(conn, answer.data() + sent, static_cast<int>(answer.size() - sent), 0);

				if (SOCKET_ERROR == n)
					break;
				sent += static_cast<size_t>(n);
			}
		}
		if (extra.shutdown)
			::shutdown(conn, SD_BOTH);
		closesocket(conn);
	}
}
}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: bench_min_server_win32 <port> [threads]\n");
		return 2;
	}

	const int port = std::atoi(argv[1]);
	const int threads = 2 < argc ? std::atoi(argv[2]) : 3;
	WSADATA wsa;

	// Every Winsock call needs a successful WSAStartup first.
	if (0 != WSAStartup(MAKEWORD(2, 2), &wsa))
		return 1;

	SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	sockaddr_in a{};

	a.sin_family = AF_INET;
	a.sin_port = htons(static_cast<u_short>(port));
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (INVALID_SOCKET == listener || SOCKET_ERROR == bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) ||
			SOCKET_ERROR == listen(listener, SOMAXCONN))
	{
		std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: error %d\n", port, WSAGetLastError());
		return 1;
	}

	const std::string calls = 3 < argc ? std::string(",") + argv[3] + "," : "";
	extra_calls extra;

	extra.nonblocking = std::string::npos != calls.find(",nonblocking,");
	extra.timeouts = std::string::npos != calls.find(",timeouts,");
	extra.shutdown = std::string::npos != calls.find(",shutdown,");
	extra.peer = std::string::npos != calls.find(",peer,");
	extra.noinherit = std::string::npos != calls.find(",noinherit,");

	// FIONBIO with a non-zero value makes the socket non-blocking.
	if (u_long on = 1; extra.nonblocking && SOCKET_ERROR == ioctlsocket(listener, FIONBIO, &on))
		return 1;

	const std::string answer = bench::frame("1");
	std::vector<std::thread> workers;

	for (int i = 0; i < threads; i++)
		workers.emplace_back(serve, listener, std::cref(answer), extra);
	for (std::thread& t : workers)
		t.join();

	return 0;
}
