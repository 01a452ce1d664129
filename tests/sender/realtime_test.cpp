// The real-time mode: when to send, and standard input read by a thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input_loop.h"
#include "line_reader.h"
#include "orvcommon.h"
#include "realtime_input.h"

namespace
{
TEST(RealtimeSendNow, SendsWhenInputPausesOrASecondHasPassed)
{
	const struct
	{
		bool ready;
		double now;
		double last_send;
		bool send;
		double last_send_after;
	} cases[] = {
		{false, 100.0, 0.0, true, 0.0},     // nothing more came: send at once
		{false, 100.0, 99.9, true, 99.9},
		{true, 100.0, 0.0, false, 100.0},   // more is coming: the clock starts now
		{true, 100.5, 100.0, false, 100.0},
		{true, 100.999, 100.0, false, 100.0},
		{true, 101.0, 100.0, true, 100.0},  // a second since the last send
		{true, 250.0, 100.0, true, 100.0},
	};

	for (const auto& c : cases)
	{
		double last_send = c.last_send;

		EXPECT_EQ(c.send, realtime_send_now(c.ready, c.now, last_send)) << c.now << " " << c.last_send;
		EXPECT_EQ(c.last_send_after, last_send);
	}
}

TEST(RealtimeInput, PassesEveryByteOnInOrder)
{
	const std::filesystem::path path = std::filesystem::temp_directory_path() /
			("orv_sender_realtime_" + std::to_string(orv_clock_now().ns) + ".txt");
	std::vector<std::string> expected;
	{
		std::ofstream out(path, std::ios::binary);

		// More blocks than the queue holds, so that the reader has to wait.
		for (int i = 0; i < 100000; i++)
		{
			expected.push_back("h k value " + std::to_string(i));
			out << expected.back() << "\n";
		}
	}

	int fd = orv_fd_open_read(path.string().c_str());

	ASSERT_NE(-1, fd);

	std::vector<std::string> lines;
	{
		realtime_input input(fd);
		std::string error;

		ASSERT_EQ(SUCCEED, input.start(error)) << error;

		line_reader reader(input);
		std::string_view line;

		while (line_status::line == reader.next_line(line))
			lines.emplace_back(line);

		// At the end there is nothing to wait for.
		EXPECT_TRUE(input.wait_ready(0));
	}

	orv_fd_close(fd);
	std::filesystem::remove(path);

	EXPECT_EQ(expected, lines);
}
}  // namespace
