// Test doubles of the active-checks client: a scripted network that records
// every connection, a clock the test sets, test metrics with known results,
// and the capture of what the client logs (the log is not open in tests, so
// warnings and errors go to standard error with their level prefix).
#ifndef ACTIVE_CHECKS_TEST_UTIL_H
#define ACTIVE_CHECKS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "active_checks.h"
#include "orvcomms.h"
#include "orvsysinfo.h"
#include "stderr_lines.h"

namespace active_test
{
// What one connection does: it fails at a step, or gets answer.
enum class fail_step
{
	none,
	connect,
	send,
	recv
};

struct exchange
{
	fail_step fail = fail_step::none;
	std::string answer = R"({"response":"success"})";
	std::string error = "connection refused";
};

// One connection made through the fake network.
struct connection_record
{
	std::string source_ip;  // "<none>" when not given
	std::string host;
	unsigned short port = 0;
	int time_limit = -1;
	int kind = 0;
	std::string tls_arg1;   // "<none>" when not given
	std::string tls_arg2;
	std::vector<std::string> sent;
	int recv_flags = -1;
	int closes = 0;
};

struct fake_network
{
	// One entry per connection in order; with none left every connect fails.
	std::deque<exchange> script;
	std::vector<connection_record> connections;
};

inline fake_network& network()
{
	static fake_network net;
	return net;
}

inline const char* or_none(const char* text)
{
	return nullptr == text ? "<none>" : text;
}

class fake_channel final : public active_channel
{
public:
	int connect(const char* source_ip, const char* host, unsigned short port, int time_limit, int kind,
			const char* tls_arg1, const char* tls_arg2) override
	{
		fake_network& net = network();

		index_ = net.connections.size();
		net.connections.push_back({or_none(source_ip), host, port, time_limit, kind, or_none(tls_arg1),
				or_none(tls_arg2), {}, -1, 0});

		if (net.script.empty())
		{
			error_ = "connection refused";
			return FAIL;
		}

		step_ = net.script.front();
		net.script.pop_front();
		error_ = step_.error;

		return fail_step::connect == step_.fail ? FAIL : SUCCEED;
	}

	int send(const char* data, size_t size) override
	{
		record().sent.emplace_back(data, size);
		return fail_step::send == step_.fail ? FAIL : SUCCEED;
	}

	int recv(int flags, const char*& answer) override
	{
		record().recv_flags = flags;
		if (fail_step::recv == step_.fail)
			return FAIL;

		answer = step_.answer.c_str();
		return SUCCEED;
	}

	void close() override
	{
		if (npos != index_)
			record().closes++;
	}

	std::string error_text() const override { return error_; }

private:
	static constexpr size_t npos = static_cast<size_t>(-1);

	connection_record& record() { return network().connections.at(index_); }

	size_t index_ = npos;
	exchange step_;
	std::string error_;
};

inline std::unique_ptr<active_channel> make_fake_channel()
{
	return std::make_unique<fake_channel>();
}

// The test's clocks: whole seconds as set, and a clock/ns pair that counts
// nanoseconds up by one on every reading.
inline int64_t& now_value()
{
	static int64_t now = 1700000000;
	return now;
}

inline int& ns_value()
{
	static int ns = 0;
	return ns;
}

inline int64_t fake_now()
{
	return now_value();
}

inline orv_timespec fake_clock()
{
	return {now_value(), ++ns_value()};
}

// Settings on the fake network and clocks; the network and clocks restart.
inline active_checks_settings test_settings(int buffer_size = 100, int buffer_send = 5)
{
	network() = fake_network{};
	now_value() = 1700000000;
	ns_value() = 0;

	active_checks_settings settings;

	settings.hostname = "host1";
	settings.buffer_size = buffer_size;
	settings.buffer_send = buffer_send;
	settings.now = fake_now;
	settings.clock = fake_clock;
	settings.open_channel = make_fake_channel;

	return settings;
}

// The result that test.text gives.
inline std::string& text_metric_value()
{
	static std::string value = "text value";
	return value;
}

inline int text_metric(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_str(result, text_metric_value());
	return METRIC_OK;
}

inline int fail_metric(const orv_item_request&, orv_metric_result& result)
{
	orv_result_set_msg(result, "Test failure.");
	return METRIC_FAIL;
}

inline int silent_fail_metric(const orv_item_request&, orv_metric_result&)
{
	return METRIC_FAIL;
}

inline int no_value_metric(const orv_item_request&, orv_metric_result&)
{
	return METRIC_OK;
}

// The built-in table plus test.text, test.fail, test.silent_fail and
// test.no_value.
inline void setup_test_metrics()
{
	std::string error;

	ASSERT_EQ(SUCCEED, orv_metrics_setup(error)) << error;

	for (const orv_metric& metric : {orv_metric{"test.text", 0, text_metric, std::nullopt},
			orv_metric{"test.fail", 0, fail_metric, std::nullopt},
			orv_metric{"test.silent_fail", 0, silent_fail_metric, std::nullopt},
			orv_metric{"test.no_value", 0, no_value_metric, std::nullopt}})
	{
		ASSERT_EQ(SUCCEED, orv_metrics_add(metric, error)) << error;
	}

	text_metric_value() = "text value";
}
}  // namespace active_test

#endif
