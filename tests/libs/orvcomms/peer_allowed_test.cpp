// The allowed-peer check with peers of both families and the IPv4 forms
// inside IPv6 addresses.
#include "comms_internal.h"
#include "comms_os.h"
#include "orvcomms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Gives the record the peer address of a numeric text, as an accept would.
void set_peer(orv_connection& s, const char* ip)
{
	std::vector<comms_os::address> addrs;
	int error_code;

	comms_os::startup();
	ASSERT_EQ(SUCCEED, comms_os::resolve(ip, nullptr, comms_os::resolve_numeric_host, comms_os::type_stream, addrs,
			error_code)) << ip;
	ASSERT_FALSE(addrs.empty());
	s.peer_address = addrs[0].sys;
	std::snprintf(s.peer_text, sizeof(s.peer_text), "%s", ip);
}

struct peer_case
{
	const char* peer;
	const char* list;
	bool allow_when_empty;
	int result;
};

std::ostream& operator<<(std::ostream& os, const peer_case& c)
{
	return os << c.peer << " in \"" << (nullptr != c.list ? c.list : "(null)") << "\""
			<< (c.allow_when_empty ? " (empty allows)" : "");
}

class peer_allowed : public ::testing::TestWithParam<peer_case>
{
};

TEST_P(peer_allowed, table)
{
	const peer_case& c = GetParam();
	orv_connection s;

	set_peer(s, c.peer);

	EXPECT_EQ(c.result, orv_net_peer_allowed(s, c.list, c.allow_when_empty));

	if (FAIL == c.result)
	{
		EXPECT_EQ(std::string("connection from \"") + c.peer + "\" rejected, allowed hosts: \"" +
				(nullptr != c.list ? c.list : "") + "\"", orv_net_error_text());
	}
}

INSTANTIATE_TEST_SUITE_P(cases, peer_allowed, ::testing::Values(
		// Same family.
		peer_case{"127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"127.0.0.1", "10.0.0.1,192.168.1.1,127.0.0.1", false, SUCCEED},
		peer_case{"127.0.0.2", "127.0.0.1", false, FAIL},
		peer_case{"::1", "::1", false, SUCCEED},
		peer_case{"fe80::1", "fe80::2,fe80::1", false, SUCCEED},
		peer_case{"::1", "::2", false, FAIL},
		// IPv4 entry, IPv6 peer in mapped or compatible form.
		peer_case{"::ffff:127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"::127.0.0.1", "127.0.0.1", false, SUCCEED},
		peer_case{"::ffff:1.2.3.4", "1.2.3.4", false, SUCCEED},
		peer_case{"::ffff:127.0.0.2", "127.0.0.1", false, FAIL},
		peer_case{"::fffe:127.0.0.1", "127.0.0.1", false, FAIL},
		peer_case{"1::ffff:127.0.0.1", "127.0.0.1", false, FAIL},
		peer_case{"0:0:0:0:1:ffff:127.0.0.1", "127.0.0.1", false, FAIL},
		// IPv6 entry, IPv4 peer.
		peer_case{"1.2.3.4", "::ffff:1.2.3.4", false, SUCCEED},
		peer_case{"1.2.3.4", "::1.2.3.4", false, SUCCEED},
		peer_case{"1.2.3.4", "::ffff:1.2.3.5", false, FAIL},
		// Names are resolved; names and elements that do not resolve are
		// skipped.
		peer_case{"127.0.0.1", "localhost", false, SUCCEED},
		peer_case{"127.0.0.1", "no-such-host.invalid,,localhost", false, SUCCEED},
		peer_case{"10.9.8.7", "no-such-host.invalid,localhost", false, FAIL},
		// Empty lists.
		peer_case{"127.0.0.1", "", false, FAIL},
		peer_case{"127.0.0.1", nullptr, false, FAIL},
		peer_case{"127.0.0.1", "", true, SUCCEED},
		peer_case{"127.0.0.1", nullptr, true, SUCCEED},
		peer_case{"127.0.0.1", "10.0.0.1", true, FAIL}));

// A long list is walked to its end; its last element is never shortened
// into a different address.
TEST(peer_allowed_list, long_list_is_used_whole)
{
	std::string list;

	for (int i = 0; i < 200; i++)
		list += "192.168.100." + std::to_string(i % 250) + ",";

	std::string whole = list + "127.0.0.100";
	orv_connection s;

	set_peer(s, "127.0.0.100");
	EXPECT_EQ(SUCCEED, orv_net_peer_allowed(s, whole.c_str(), false));

	set_peer(s, "127.0.0.10");
	EXPECT_EQ(FAIL, orv_net_peer_allowed(s, whole.c_str(), false));
}


// A name service of fixtures in place of the system's: names and their
// numeric addresses, unknown names fail, as getaddrinfo() does. It counts the
// lookups of each name, and while held a lookup waits until it is released.
class fake_names
{
public:
	static int resolve(const char* name, std::vector<comms_os::address>& out)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		std::string address;

		lookups_[name]++;
		changed_.notify_all();
		changed_.wait(lock, [] { return !held_; });

		auto it = table_.find(name);

		if (table_.end() == it)
			return FAIL;

		address = it->second;
		lock.unlock();

		int error_code;

		return comms_os::resolve(address.c_str(), nullptr, comms_os::resolve_numeric_host, comms_os::type_stream,
				out, error_code);
	}

	static void reset(std::map<std::string, std::string> table)
	{
		std::lock_guard<std::mutex> lock(mutex_);

		table_ = std::move(table);
		lookups_.clear();
		held_ = false;
	}

	static void set(const std::string& name, const std::string& address)
	{
		std::lock_guard<std::mutex> lock(mutex_);

		table_[name] = address;
	}

	static void hold(bool held)
	{
		std::lock_guard<std::mutex> lock(mutex_);

		held_ = held;
		changed_.notify_all();
	}

	static int lookups(const std::string& name)
	{
		std::lock_guard<std::mutex> lock(mutex_);

		return lookups_[name];
	}

	// Waits (at most seconds) until name has been looked up count times.
	static bool wait_lookups(const std::string& name, int count, int seconds = 10)
	{
		std::unique_lock<std::mutex> lock(mutex_);

		return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return lookups_[name] >= count; });
	}

private:
	static inline std::mutex mutex_;
	static inline std::condition_variable changed_;
	static inline std::map<std::string, std::string> table_;
	static inline std::map<std::string, int> lookups_;
	static inline bool held_ = false;
};

// Lets held lookups go on when it goes out of scope: declared after the
// futures of a test, it lets a check that should not have waited end before
// its future is destroyed, so that a failing test fails instead of hanging.
struct release_held
{
	~release_held() { fake_names::hold(false); }
};

// Long enough that no test outlasts it.
constexpr double long_refresh = 3600;
// Gives up on a check that hangs instead of hanging the test program.
constexpr auto check_deadline = std::chrono::seconds(10);

class peer_names : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fake_names::reset({{"a.example", "10.1.0.1"}, {"b.example", "10.2.0.1"}});
		net_set_name_resolver(fake_names::resolve, long_refresh);
	}

	void TearDown() override
	{
		fake_names::hold(false);
		net_set_name_resolver(nullptr, 0);
	}

	// The check of peer against list in a thread of its own.
	static std::future<int> check_async(const char* peer, const char* list)
	{
		return std::async(std::launch::async, [peer, list] {
			orv_connection s;

			set_peer(s, peer);
			return orv_net_peer_allowed(s, list, false);
		});
	}
};

// A peer that a numeric element allows is let in while the name service
// hangs, whatever comes first in the list.
TEST_F(peer_names, numeric_elements_never_wait_for_a_name)
{
	fake_names::hold(true);

	for (const char* list : {"a.example,127.0.0.1", "b.example,a.example,::ffff:127.0.0.1"})
	{
		std::future<int> allowed = check_async("127.0.0.1", list);
		release_held release;

		ASSERT_EQ(std::future_status::ready, allowed.wait_for(check_deadline)) << list;
		EXPECT_EQ(SUCCEED, allowed.get()) << list;
		fake_names::hold(true);
	}

	EXPECT_EQ(0, fake_names::lookups("a.example"));
	EXPECT_EQ(0, fake_names::lookups("b.example"));
}

// However many checks, from however many threads, one lookup per name
// serves them all within the refresh interval: allowed and refused peers.
TEST_F(peer_names, one_lookup_per_name_serves_every_thread)
{
	const char* list = "a.example,no-such.example,b.example";
	struct
	{
		const char* peer;
		int result;
	} peers[] = {{"10.1.0.1", SUCCEED}, {"10.2.0.1", SUCCEED}, {"10.3.0.1", FAIL}, {"::ffff:10.2.0.1", SUCCEED}};
	std::vector<std::thread> threads;
	std::atomic<int> wrong{0};

	for (int t = 0; t < 4; t++)
	{
		threads.emplace_back([&] {
			orv_connection s;

			for (int i = 0; i < 50; i++)
			{
				for (const auto& p : peers)
				{
					set_peer(s, p.peer);
					if (p.result != orv_net_peer_allowed(s, list, false))
						wrong++;
				}
			}
		});
	}

	for (std::thread& thread : threads)
		thread.join();

	EXPECT_EQ(0, wrong.load());
	EXPECT_EQ(1, fake_names::lookups("a.example"));
	EXPECT_EQ(1, fake_names::lookups("b.example"));
	EXPECT_EQ(1, fake_names::lookups("no-such.example"));
}

// A second thread that needs a name while its first lookup runs takes that
// lookup's result instead of making its own.
TEST_F(peer_names, threads_share_a_lookup_in_progress)
{
	fake_names::hold(true);

	std::future<int> first = check_async("10.1.0.1", "a.example");

	ASSERT_TRUE(fake_names::wait_lookups("a.example", 1));

	std::future<int> second = check_async("10.9.0.1", "a.example");

	fake_names::hold(false);
	ASSERT_EQ(std::future_status::ready, first.wait_for(check_deadline));
	ASSERT_EQ(std::future_status::ready, second.wait_for(check_deadline));
	EXPECT_EQ(SUCCEED, first.get());
	EXPECT_EQ(FAIL, second.get());
	EXPECT_EQ(1, fake_names::lookups("a.example"));
}

// After the interval a name is looked up again, so its current addresses
// are the allowed ones; while that lookup runs, the other checks keep the
// previous result instead of waiting for it.
TEST_F(peer_names, a_name_follows_its_addresses_without_making_checks_wait)
{
	constexpr double refresh = 0.2;

	net_set_name_resolver(fake_names::resolve, refresh);

	orv_connection s;

	set_peer(s, "10.1.0.1");
	ASSERT_EQ(SUCCEED, orv_net_peer_allowed(s, "a.example", false));
	ASSERT_EQ(1, fake_names::lookups("a.example"));

	fake_names::set("a.example", "10.1.0.2");
	fake_names::hold(true);

	// The first check after the interval starts the new lookup.
	const double expired = orv_clock_elapsed_seconds() + refresh;
	std::future<int> refreshing;

	while (orv_clock_elapsed_seconds() <= expired)
		std::this_thread::yield();
	refreshing = check_async("10.1.0.2", "a.example");
	ASSERT_TRUE(fake_names::wait_lookups("a.example", 2));

	// Meanwhile: the previous addresses, at once.
	std::future<int> meanwhile = check_async("10.1.0.1", "a.example");
	release_held release;

	ASSERT_EQ(std::future_status::ready, meanwhile.wait_for(check_deadline));
	EXPECT_EQ(SUCCEED, meanwhile.get());

	fake_names::hold(false);
	ASSERT_EQ(std::future_status::ready, refreshing.wait_for(check_deadline));
	EXPECT_EQ(SUCCEED, refreshing.get());

	// The new address only, from now on.
	EXPECT_EQ(FAIL, orv_net_peer_allowed(s, "a.example", false));
	set_peer(s, "10.1.0.2");
	EXPECT_EQ(SUCCEED, orv_net_peer_allowed(s, "a.example", false));
}

}
