// The least a passive check can cost a Windows program: threads threads on
// one listening socket of 127.0.0.1:port, each accepting a connection,
// reading once, writing the framed answer "1" and closing. The reference of
// bench_passive when it drives the Windows agent under Wine: built with the
// same toolchain and run under the same Wine, so that Wine's own costs are
// in both figures. Runs until it is interrupted.
//
//   bench_min_server_win32.exe <port> [threads, default 3]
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
void serve(SOCKET listener, const std::string& answer)
{
	char buffer[2048];

	for (;;)
	{
		SOCKET conn = accept(listener, nullptr, nullptr);

		// accept returns INVALID_SOCKET on failure; a connection reset by
		// the peer before it was taken is not the listener's end.
		if (INVALID_SOCKET == conn)
		{
			if (WSAECONNRESET == WSAGetLastError() || WSAEINTR == WSAGetLastError())
				continue;
			std::exit(1);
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

	const std::string answer = bench::frame("1");
	std::vector<std::thread> workers;

	for (int i = 0; i < threads; i++)
		workers.emplace_back(serve, listener, std::cref(answer));
	for (std::thread& t : workers)
		t.join();

	return 0;
}
