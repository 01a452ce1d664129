// Several threads accepting on one listener take turns to wait on it: a
// connection wakes only the thread whose turn it is, so no thread is woken
// for a connection that another one takes. Each accept call that finds no
// connection is counted.
#include "comms_internal.h"
#include "comms_os.h"
#include "orvcomms.h"
#include "orvsys.h"
#include "testutil/ask_in_turn.h"
#include "testutil/raw_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{


std::atomic<int> empty_accepts{0};

orv_socket_handle counting_accept(orv_socket_handle listening, orv_net_address& peer, bool& nonblocking)
{
	orv_socket_handle h = comms_os::accept(listening, peer, nonblocking);

	if (ORV_SOCKET_NONE == h)
		empty_accepts++;

	return h;
}

TEST(accept_turns, a_connection_wakes_one_waiting_thread)
{
	constexpr int waiting = 3, connections = 30;
	orv_listener listener;

	raw_peer::startup();
	ASSERT_EQ(SUCCEED, orv_tcp_listen(listener, "127.0.0.1", 0)) << orv_net_error_text();
	net_set_accept_call(counting_accept);
	empty_accepts = 0;

	std::atomic<int> served{0};
	std::vector<std::thread> threads;

	for (int i = 0; i < waiting; i++)
	{
		threads.emplace_back([&listener, &served]() {
			orv_connection c;

			while (SUCCEED == orv_net_accept(listener, c, {ORV_CONNECTION_UNENCRYPTED, 5}))
			{
				if (0 < orv_net_recv(c, 0, 0))
					orv_net_send(c, c.data, c.received_length, ORV_NET_SEND_HEADER, 0);
				orv_net_unaccept(c);
				served++;
			}
		});
	}

	ask_in_turn(raw_peer::local_port(listener.handles[0]), connections);

	orv_set_running(false);
	for (std::thread& t : threads)
		t.join();
	orv_set_running(true);
	net_set_accept_call(nullptr);

	EXPECT_EQ(connections, served.load());
	// Every thread looks once for a connection already waiting before it
	// waits: at most one empty accept per call of orv_net_accept(). Threads
	// that all waited on the listener at once would each try to take every
	// connection, two of the three in vain.
	EXPECT_GE(connections + waiting, empty_accepts.load());
}

}  // namespace
