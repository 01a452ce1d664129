// A client that asks a listener that echoes each request back, one
// connection at a time.
#ifndef ORVCOMMS_TEST_ASK_IN_TURN_H
#define ORVCOMMS_TEST_ASK_IN_TURN_H

#include <gtest/gtest.h>

#include <string>

#include "raw_peer.h"
#include "wire.h"

// Makes connections to port one after another: each sends "question <n>",
// expects it back framed and then the close, and is closed before the next.
inline void ask_in_turn(unsigned short port, int connections)
{
	for (int n = 0; n < connections; n++)
	{
		raw_peer::handle client = raw_peer::tcp_connect("127.0.0.1", port);
		const std::string question = "question " + std::to_string(n);

		ASSERT_NE(raw_peer::none, client);
		ASSERT_TRUE(raw_peer::send_all(client, question));
		EXPECT_EQ(wire::frame(question), raw_peer::recv_until_close(client));
		raw_peer::close(client);
	}
}

#endif
