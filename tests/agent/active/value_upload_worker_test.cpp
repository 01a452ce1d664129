// The upload worker: values go on coming into the buffer while an upload
// waits for its server, and the answered upload removes only what it carried.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "active_checks_settings.h"
#include "active_checks_test_util.h"
#include "value_buffer.h"
#include "value_upload_worker.h"

namespace
{
// A server that takes each upload and answers only when the test says so.
struct held_server
{
	std::mutex lock;
	std::condition_variable changed;
	std::vector<std::string> uploads;  // bodies, in order of arrival
	int waiting = 0;                   // uploads that wait for their answer
	int answers = 0;                   // answers the test has allowed

	// Waits, up to a deadline, until done() holds.
	template <typename F>
	bool wait_until(F done)
	{
		std::unique_lock<std::mutex> held(lock);

		return changed.wait_for(held, std::chrono::seconds(20), done);
	}

	void answer_one()
	{
		{
			std::lock_guard<std::mutex> held(lock);

			answers++;
		}
		changed.notify_all();
	}
};

held_server& server()
{
	static held_server s;
	return s;
}

class held_channel final : public active_channel
{
public:
	int connect(const char*, const char*, unsigned short, int, int, const char*, const char*) override
	{
		return SUCCEED;
	}

	int send(const char* data, size_t size) override
	{
		std::lock_guard<std::mutex> held(server().lock);

		server().uploads.emplace_back(data, size);
		return SUCCEED;
	}

	int recv(int, const char*& answer) override
	{
		held_server& s = server();
		std::unique_lock<std::mutex> held(s.lock);

		s.waiting++;
		s.changed.notify_all();
		s.changed.wait(held, [&s] { return 0 < s.answers; });
		s.answers--;
		s.waiting--;
		answer = "{\"response\":\"success\"}";
		return SUCCEED;
	}

	void close() override {}

	std::string error_text() const override { return {}; }
};

std::atomic<int64_t> now_s{1700000000};
std::atomic<int> ns_count{0};

int64_t test_now()
{
	return now_s.load();
}

orv_timespec test_clock()
{
	return {now_s.load(), ++ns_count};
}

std::unique_ptr<active_channel> open_held()
{
	return std::make_unique<held_channel>();
}

// The "value" texts of one upload, in order.
std::vector<std::string> values_of(const std::string& body)
{
	const std::string name = "\"value\":\"";
	std::vector<std::string> values;

	for (size_t at = body.find(name); std::string::npos != at; at = body.find(name, at))
	{
		at += name.size();
		values.push_back(body.substr(at, body.find('"', at) - at));
	}

	return values;
}

// The fake network's settings with clocks and a server that two threads
// may use at once.
active_checks_settings worker_settings(int buffer_size, int buffer_send)
{
	active_checks_settings settings = active_test::test_settings(buffer_size, buffer_send);

	settings.now = test_now;
	settings.clock = test_clock;
	settings.open_channel = open_held;

	return settings;
}

int add(value_buffer& buffer, const std::string& value)
{
	return buffer.process_value("srv", 10051, {.host = "host1", .key = "agent.ping", .value = value.c_str()});
}
}  // namespace

TEST(ValueUploadWorker, ValuesComeInWhileAnUploadWaitsAndGoNextInOrder)
{
	const active_checks_settings settings = worker_settings(10, 1);
	value_buffer buffer(settings);

	{
		value_upload_worker worker(buffer, "srv", 10051, {});

		ASSERT_TRUE(worker.running());
		ASSERT_EQ(SUCCEED, add(buffer, "v0"));
		now_s += 1;
		ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
		ASSERT_TRUE(server().wait_until([] { return 1 == server().waiting; }));

		// The server has not answered: collection goes on and asks for the
		// next upload, which waits for this one.
		for (int i = 1; i <= 5; i++)
			ASSERT_EQ(SUCCEED, add(buffer, "v" + std::to_string(i)));
		EXPECT_EQ(6, buffer.count());

		server().answer_one();
		now_s += 1;
		ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
		ASSERT_TRUE(server().wait_until([] { return 2 == server().uploads.size() && 1 == server().waiting; }));

		// The first answer removed what its upload carried and nothing newer.
		EXPECT_EQ(5, buffer.count());
		server().answer_one();
		// Leaving the scope waits for the upload in progress.
	}

	EXPECT_EQ(0, buffer.count());

	std::lock_guard<std::mutex> held(server().lock);

	ASSERT_EQ(2U, server().uploads.size());
	EXPECT_EQ(std::vector<std::string>{"v0"}, values_of(server().uploads[0]));
	EXPECT_EQ((std::vector<std::string>{"v1", "v2", "v3", "v4", "v5"}), values_of(server().uploads[1]));
	EXPECT_EQ(0, server().waiting);
}

// A log line that finds the persistent half full waits for the upload that
// makes room, as it would if the collecting side sent in place.
TEST(ValueUploadWorker, LogLinesWaitForTheUploadThatMakesRoom)
{
	const active_checks_settings settings = worker_settings(4, 3600);

	{
		std::lock_guard<std::mutex> held(server().lock);

		server().uploads.clear();
		server().answers = 100;
	}

	value_buffer buffer(settings);

	{
		value_upload_worker worker(buffer, "srv", 10051, {});

		for (int i = 0; i < 6; i++)
		{
			const std::string line = "line " + std::to_string(i);

			ASSERT_EQ(SUCCEED, buffer.process_value("srv", 10051,
					{.host = "host1", .key = "log[f]", .value = line.c_str(), .lastlogsize = static_cast<uint64_t>(i),
							.flags = ACTIVE_FLAG_LOG | ACTIVE_FLAG_PERSISTENT}))
					<< line;
		}
	}

	std::lock_guard<std::mutex> held(server().lock);

	ASSERT_EQ(2U, server().uploads.size());
	EXPECT_EQ((std::vector<std::string>{"line 0", "line 1"}), values_of(server().uploads[0]));
	EXPECT_EQ((std::vector<std::string>{"line 2", "line 3"}), values_of(server().uploads[1]));
	EXPECT_EQ(2, buffer.pcount());
	server().answers = 0;
}
