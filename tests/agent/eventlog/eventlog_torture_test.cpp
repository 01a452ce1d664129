// Every matching event reaches the server exactly once and in order, through
// the whole active-checks client and its buffer: while the agent runs and
// uploads fail now and then, while it is stopped (unsent values die with
// it), after a restart with the last position the server saw, across one
// clear of the log and one wrap, and with messages far longer than 8 KB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "active_checks.h"
#include "active_checks_test_util.h"
#include "agent_data_reader.h"
#include "eventlog_fake_source.h"
#include "stderr_lines.h"

namespace
{
using namespace active_test;
using namespace eventlog_test;

constexpr const char* key = "eventlog[Application,MATCH,,,,4]";

// The server: what it received of the item, and the position it keeps.
struct fake_server
{
	std::vector<std::string> values;
	uint64_t lastlogsize = 0;
	size_t connections_read = 0;

	void read_uploads()
	{
		const std::vector<connection_record>& list = network().connections;

		for (; connections_read < list.size(); connections_read++)
		{
			const connection_record& c = list[connections_read];

			// A refused connection carried nothing.
			if (c.sent.empty())
				continue;

			for (const agent_data::entry& e : agent_data::reader(c.sent[0]).entries())
			{
				ASSERT_EQ(key, e.at("key"));
				if (e.count("value"))
				{
					ASSERT_EQ(0U, e.count("state")) << e.at("value");
					values.push_back(e.at("value"));
				}
				lastlogsize = std::stoull(e.at("lastlogsize"));
			}
		}
	}
};

class EventlogTorture : public ::testing::TestWithParam<eventlog_api>
{
protected:
	void SetUp() override
	{
		setup_test_metrics();
		log_ = &reset_fake_eventlog(GetParam());
		start();
	}

	void TearDown() override
	{
		st_.reset();
		orv_metrics_release();
	}

	// A new agent, given the server's position.
	void start()
	{
		active_checks_settings settings = test_settings(10, 1);

		settings.open_eventlog = make_fake_source;
		settings.max_lines_per_second = 20;
		server_.connections_read = 0;
		st_ = std::make_unique<active_checks_state>(std::move(settings));
		init_active_metrics(*st_);
		add_check(*st_, key, key, 1, server_.lastlogsize, 0);
	}

	// Unsent values are lost with the agent.
	void stop() { st_.reset(); }

	// One second of the agent's loop: the due check, then the upload. A
	// failing second refuses every connection, so nothing reaches the server.
	void step(bool uploads_fail = false)
	{
		network().script.clear();
		if (!uploads_fail)
			network().script.assign(3, exchange{});
		now_value() += 1;

		// The refusals and failing uploads are meant: their warnings are not
		// shown.
		stderr_lines([&] {
			process_active_checks(*st_, "srv", 10051);
			st_->buffer->send_buffer("srv", 10051);
		});
		ASSERT_EQ(0, log_->open_handles);
		server_.read_uploads();
		ASSERT_EQ(ITEM_STATE_NORMAL, st_->metrics.at(0)->state);
	}

	// Events written by the log's users: every third one matches, and every
	// seventh matching one is long.
	void write(int count)
	{
		for (int i = 0; i < count; i++)
		{
			const int n = written_++;
			std::string message = "event " + std::to_string(n);

			if (0 == n % 3)
			{
				message = "MATCH " + message + " \"quoted\" \\ back";
				if (0 == expected_.size() % 7)
					message += " " + std::string(20000, static_cast<char>('a' + n % 26)) + " end";
				expected_.push_back(message);
			}

			log_->add(message, "App", 4, 100);
		}
	}

	// Steps until the agent has sent everything and the server holds it all.
	void catch_up()
	{
		for (int i = 0; i < 200 && server_.values.size() < expected_.size(); i++)
			step();
		ASSERT_EQ(expected_.size(), server_.values.size());
	}

	fake_log* log_ = nullptr;
	std::unique_ptr<active_checks_state> st_;
	fake_server server_;
	std::vector<std::string> expected_;
	int written_ = 0;
};

TEST_P(EventlogTorture, EveryMatchingEventExactlyOnceInOrder)
{
	// Running, with writers and failing uploads: the persistent half of the
	// buffer fills and refuses, so checks stop and read again later.
	write(40);
	for (int i = 0; i < 12; i++)
	{
		step(0 != i % 3);
		write(5);
	}

	// Stopped with values that never left.
	write(10);
	step(true);
	step(true);
	ASSERT_GT(st_->buffer->count(), 0);
	stop();

	// Written while stopped; restarted with what the server saw.
	write(30);
	start();
	for (int i = 0; i < 5; i++)
	{
		step(1 == i);
		write(3);
	}
	catch_up();

	// A stop with nothing pending, and a restart: nothing is replayed.
	stop();
	start();
	step();
	catch_up();
	EXPECT_EQ(expected_, server_.values);

	// The log is cleared: numbering starts over below the position.
	log_->clear();
	step();
	write(20);
	step(true);
	write(5);
	catch_up();

	// The log wraps over everything already read.
	write(12);
	catch_up();
	log_->wrap(log_->records.size());
	write(15);
	step(true);
	stop();
	write(4);
	start();
	catch_up();

	EXPECT_EQ(expected_, server_.values);
	EXPECT_GT(expected_.size(), 50U);
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, EventlogTorture,
		::testing::Values(eventlog_api::classic, eventlog_api::query),
		[](const ::testing::TestParamInfo<eventlog_api>& info) {
			return eventlog_api::classic == info.param ? std::string("Classic") : std::string("Query");
		});
}  // namespace
