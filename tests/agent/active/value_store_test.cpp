// The buffer file: values kept through an outage past BufferSize, sent in
// order after a stop and a new start, the oldest dropped past its size or
// age, and every state of the file that must not stop the agent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "active_checks.h"
#include "active_checks_test_util.h"
#include "logfiles_test_util.h"
#include "value_buffer.h"
#include "value_store.h"

namespace
{
using namespace active_test;
using logfiles_test::temp_dir;

value_store_options options_for(const std::string& path, int64_t max_bytes = 100 * 1024 * 1024)
{
	value_store_options o;

	o.path = path;
	o.max_bytes = max_bytes;
	o.max_age = 600;
	o.lock_wait_ms = 100;
	o.now = fake_now;

	return o;
}

std::unique_ptr<value_store> open_ready(const value_store_options& o)
{
	std::unique_ptr<value_store> store;
	std::string message;

	EXPECT_EQ(value_store_open::ready, value_store::open(o, store, message)) << message;

	return store;
}

int add_value(value_buffer& buffer, const std::string& key, const std::string& value, bool persistent = false)
{
	return buffer.process_value("srv", 10051,
			{.host = "host1", .key = key.c_str(), .value = value.c_str(), .lastlogsize = persistent ? 7U : 0U,
					.flags = static_cast<unsigned char>(persistent ? ACTIVE_FLAG_LOG | ACTIVE_FLAG_PERSISTENT : 0)});
}

// The "value" texts of every upload, in the order sent, and the size of the
// largest batch.
std::vector<std::string> sent_values(size_t& largest_batch)
{
	std::vector<std::string> values;

	largest_batch = 0;
	for (const connection_record& c : network().connections)
	{
		for (const std::string& text : c.sent)
		{
			size_t n = 0;

			for (size_t at = text.find("\"value\":\""); std::string::npos != at; at = text.find("\"value\":\"", at))
			{
				at += 9;
				values.push_back(text.substr(at, text.find('"', at) - at));
				n++;
			}
			largest_batch = std::max(largest_batch, n);
		}
	}

	return values;
}

// Uploads, the server answering every batch, until the buffer and its file
// are empty.
void drain(value_buffer& buffer)
{
	network().script.assign(1000, exchange{});
	for (int i = 0; i < 1000 && 0 != buffer.total(); i++)
	{
		now_value() += 5;
		ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
	}
	EXPECT_EQ(0, buffer.total());
}

TEST(ValueStore, OutageLongerThanTheBufferLosesNoValueOrdinaryOrPersistent)
{
	temp_dir dir;
	active_checks_settings settings = test_settings(4, 5);
	const std::unique_ptr<value_store> store = open_ready(options_for(dir.file("buffer.db")));
	std::vector<std::string> expected;

	settings.store = store.get();
	value_buffer buffer(settings);

	// The server is down: every due send fails.
	for (int i = 0; i < 30; i++)
	{
		const std::string v = "v" + std::to_string(i);

		ASSERT_EQ(SUCCEED, add_value(buffer, i % 3 ? "agent.ping" : "log[f]", v, 0 == i % 3));
		expected.push_back(v);
		now_value() += 1;
	}
	ASSERT_FALSE(network().connections.empty());
	network().connections.clear();

	drain(buffer);

	size_t largest = 0;

	EXPECT_EQ(expected, sent_values(largest));
	EXPECT_EQ(4U, largest);
	EXPECT_EQ(0, store->count("srv:10051"));
}

// Once the server answers, one offer of the buffer sends the backlog batch
// after batch within its second, not one batch a second.
TEST(ValueStore, BacklogGoesOutBatchAfterBatchInOneOffer)
{
	temp_dir dir;
	active_checks_settings settings = test_settings(4, 5);
	const std::unique_ptr<value_store> store = open_ready(options_for(dir.file("buffer.db")));

	settings.store = store.get();
	value_buffer buffer(settings);

	for (int i = 0; i < 30; i++)
	{
		ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", std::to_string(i)));
		now_value() += 1;
	}
	network().connections.clear();
	network().script.assign(100, exchange{});
	now_value() += 1;

	ASSERT_EQ(SUCCEED, buffer.send_buffer("srv", 10051));
	// Whole batches go while a whole one is left; the rest waits for
	// BufferSend as ever.
	EXPECT_EQ(7U, network().connections.size());
	EXPECT_EQ(2, buffer.total());
}

TEST(ValueStore, ValuesOfAStoppedAgentGoFirstAfterTheNextStart)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");

	{
		active_checks_settings settings = test_settings(100, 3600);
		const std::unique_ptr<value_store> store = open_ready(options_for(path));

		settings.store = store.get();
		value_buffer buffer(settings);

		for (const char* v : {"old1", "old2", "old3"})
			ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", v));
		// The stop writes what was still waiting for the file.
	}

	active_checks_settings settings = test_settings(100, 5);
	std::unique_ptr<value_store> store;
	std::string message;

	ASSERT_EQ(value_store::open(options_for(path), store, message), value_store_open::ready);
	EXPECT_EQ("buffer file \"" + path + "\" holds 3 values", message);

	settings.store = store.get();
	value_buffer buffer(settings);

	ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", "new1"));
	drain(buffer);

	size_t largest = 0;

	EXPECT_EQ((std::vector<std::string>{"old1", "old2", "old3", "new1"}), sent_values(largest));
}

TEST(ValueStore, ServersAreKeptApart)
{
	temp_dir dir;
	const std::unique_ptr<value_store> store = open_ready(options_for(dir.file("buffer.db")));
	std::string reason;
	buffer_element a, b;
	std::vector<buffer_element> got;
	int64_t last = 0;

	a.host = "h";
	a.key = "k";
	a.value = "for a";
	a.clock = fake_now();
	b = a;
	b.value = "for b";
	ASSERT_EQ(SUCCEED, store->add("a:1", {a, a}, reason));
	ASSERT_EQ(SUCCEED, store->add("b:1", {b}, reason));

	ASSERT_EQ(SUCCEED, store->oldest("b:1", 10, got, last));
	ASSERT_EQ(1U, got.size());
	EXPECT_EQ("for b", got[0].value.value_or(""));
	ASSERT_EQ(SUCCEED, store->remove_through("b:1", last, static_cast<int64_t>(got.size())));
	EXPECT_EQ(0, store->count("b:1"));
	EXPECT_EQ(2, store->count("a:1"));
}

// Past its size or age the store drops its oldest values, counts them, and
// the buffer says how many once the upload works again.
struct drop_case
{
	const char* name;
	int64_t max_bytes;
	int64_t step_seconds;  // between values
	const char* reason;    // which count of the message is not zero
};

class ValueStoreDrops : public ::testing::TestWithParam<drop_case>
{
};

TEST_P(ValueStoreDrops, OldestGoFirstAndTheCountIsLoggedOnce)
{
	const drop_case& c = GetParam();
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	active_checks_settings settings = test_settings(10, 5);
	const std::unique_ptr<value_store> store = open_ready(options_for(path, c.max_bytes));
	const std::string big(1000, 'x');
	const int total = 400;

	settings.store = store.get();
	value_buffer buffer(settings);

	for (int i = 0; i < total; i++)
	{
		ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", std::to_string(i) + big));
		now_value() += c.step_seconds;
		// One write a second.
		buffer.send_buffer("srv", 10051);
	}
	ASSERT_TRUE(store->writable());
	network().connections.clear();

	std::vector<std::string> lines = stderr_lines([&] { drain(buffer); });
	size_t largest = 0;
	const std::vector<std::string> sent = sent_values(largest);

	ASSERT_FALSE(sent.empty());
	ASSERT_LT(sent.size(), static_cast<size_t>(total));
	// What arrives is the newest values, in order, none missing among them.
	const int first = std::stoi(sent.front());

	for (size_t i = 0; i < sent.size(); i++)
		ASSERT_EQ(std::to_string(first + static_cast<int>(i)) + big, sent[i]);
	EXPECT_EQ(total - 1, first + static_cast<int>(sent.size()) - 1);

	const int dropped = total - static_cast<int>(sent.size());
	const std::string size_count = std::string("size") == c.reason ? std::to_string(dropped) : "0";
	const std::string age_count = std::string("age") == c.reason ? std::to_string(dropped) : "0";
	const std::string expected = "buffer file \"" + path + "\" dropped " + std::to_string(dropped) +
			" values of [srv:10051]: " + size_count + " past BufferFileSize, " + age_count + " past BufferFileAge";
	int seen = 0;

	for (const std::string& line : lines)
		seen += std::string::npos != line.find(expected) ? 1 : 0;
	EXPECT_EQ(1, seen) << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueStoreDrops,
		::testing::Values(drop_case{"Size", 64 * 1024, 0, "size"}, drop_case{"Age", 100 * 1024 * 1024, 3, "age"}),
		[](const ::testing::TestParamInfo<drop_case>& info) { return std::string(info.param.name); });

// While uploads keep failing, what the store dropped is told now and then,
// with the counts so far, not for every failed upload.
TEST(ValueStore, DropsAreToldWhileUploadsFail)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	active_checks_settings settings = test_settings(10, 5);
	const std::unique_ptr<value_store> store = open_ready(options_for(path, 64 * 1024));
	const std::string big(1000, 'x');

	settings.store = store.get();
	value_buffer buffer(settings);

	const std::vector<std::string> lines = stderr_lines([&] {
		// Over 700 seconds of outage, one value a second.
		for (int i = 0; i < 700; i++)
		{
			ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", std::to_string(i) + big));
			now_value() += 1;
			buffer.send_buffer("srv", 10051);
		}
	});
	const std::string prefix = "buffer file \"" + path + "\" has dropped ";
	std::vector<std::string> told;

	for (const std::string& line : lines)
	{
		if (std::string::npos != line.find(prefix))
			told.push_back(line.substr(line.find(prefix)));
	}

	ASSERT_EQ(1U, told.size()) << ::testing::PrintToString(lines);

	const int64_t dropped = std::stoll(told[0].substr(prefix.size()));

	EXPECT_LT(0, dropped);
	EXPECT_EQ(prefix + std::to_string(dropped) + " values of [srv:10051] so far while uploads fail: " +
			std::to_string(dropped) + " past BufferFileSize, 0 past BufferFileAge", told[0]);
}

// At start the thread says what the store holds for its server.
TEST(ValueStore, StartSaysHowManyValuesGoFirst)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	const std::unique_ptr<value_store> store = open_ready(options_for(path));
	std::string reason;
	buffer_element el;

	el.host = "host1";
	el.key = "agent.ping";
	el.value = "1";
	el.clock = fake_now();
	ASSERT_EQ(SUCCEED, store->add(store_server_key("srv", 10051), {el, el, el}, reason)) << reason;

	active_checks_settings settings = test_settings();

	settings.store = store.get();
	active_checks_state st(std::move(settings));

	const std::vector<std::string> lines = stderr_lines([&] { load_stored_positions(st, "srv", 10051); });
	const std::string expected = "buffer file \"" + path + "\" holds 3 values for [srv:10051]; they are sent first";
	int seen = 0;

	for (const std::string& line : lines)
		seen += std::string::npos != line.find(expected) ? 1 : 0;
	EXPECT_EQ(1, seen) << ::testing::PrintToString(lines);
}

TEST(ValueStore, DamagedFileIsMovedAsideAndANewOneStarts)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");

	logfiles_test::write_file(path, std::string(8192, 'Z'));

	std::unique_ptr<value_store> store;
	std::string message;

	ASSERT_EQ(value_store_open::ready, value_store::open(options_for(path), store, message)) << message;

	const std::string prefix = "buffer file \"" + path + "\" was damaged (file is not a database), moved it to \"" +
			path + ".damaged-";

	EXPECT_EQ(prefix, message.substr(0, prefix.size()));
	EXPECT_NE(std::string::npos, message.find("\" and started a new one; buffer file \"" + path + "\" holds 0 values"));

	int aside = 0;

	for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
		aside += std::string::npos != entry.path().filename().string().find("buffer.db.damaged-") ? 1 : 0;
	EXPECT_EQ(1, aside);
}

TEST(ValueStore, FileHeldByAnotherAgentIsRefused)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	const std::unique_ptr<value_store> first = open_ready(options_for(path));
	std::unique_ptr<value_store> second;
	std::string message;

	EXPECT_EQ(value_store_open::refused, value_store::open(options_for(path), second, message));
	EXPECT_EQ("cannot use buffer file \"" + path + "\": it is in use by another running agent", message);
	EXPECT_EQ(nullptr, second);
}

TEST(ValueStore, FileThatCannotBeOpenedLeavesTheMemoryBuffer)
{
	temp_dir dir;
	const std::string path = dir.file("no-such-dir/buffer.db");
	std::unique_ptr<value_store> store;
	std::string message;

	EXPECT_EQ(value_store_open::memory, value_store::open(options_for(path), store, message));
	EXPECT_EQ("cannot open buffer file \"" + path + "\": unable to open database file; values are kept in memory only",
			message);
	EXPECT_EQ(nullptr, store);
}

// A file removed while the agent runs: what it held is still sent, new values
// go to memory, and the agent says so once. Where the system does not let it
// be removed, it stays in use.
TEST(ValueStore, FileRemovedWhileRunningKeepsNewValuesInMemory)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	active_checks_settings settings = test_settings(100, 5);
	const std::unique_ptr<value_store> store = open_ready(options_for(path));

	settings.store = store.get();
	value_buffer buffer(settings);

	ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", "before"));
	now_value() += 1;
	buffer.send_buffer("srv", 10051);
	ASSERT_EQ(1, store->count("srv:10051"));

	// Windows refuses to remove a file that the agent holds open without
	// sharing its deletion; the file then simply goes on.
	if (std::error_code ec; !std::filesystem::remove(path, ec))
	{
		ASSERT_TRUE(ec) << "the file was not there";
		ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", "after"));
		now_value() += 1;
		buffer.send_buffer("srv", 10051);
		EXPECT_TRUE(store->writable());
		EXPECT_EQ(2, store->count("srv:10051"));
		return;
	}

	std::vector<std::string> lines = stderr_lines([&] {
		ASSERT_EQ(SUCCEED, add_value(buffer, "agent.ping", "after"));
		now_value() += 1;
		buffer.send_buffer("srv", 10051);
	});

	EXPECT_EQ(1, buffer.count());
	EXPECT_FALSE(store->writable());
	ASSERT_EQ(1U, lines.size());
	EXPECT_EQ("Warning: cannot write buffer file \"" + path + "\": the file was removed; new values are kept in memory only",
			lines[0]);

	drain(buffer);

	size_t largest = 0;

	EXPECT_EQ((std::vector<std::string>{"before", "after"}), sent_values(largest));
}
}  // namespace

namespace
{
// The list a server answered with is kept; a start without the server runs
// it, and a log item goes on after the last position it stored, not at the
// older one of the list.
TEST(ValueStore, StoredListRunsWithTheStoredLogPositionsWhileTheServerIsDown)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");
	const std::string list = R"({"response":"success","data":[{"key":"agent.ping","delay":7,"lastlogsize":0,"mtime":0},)"
							 R"({"key":"log[/var/log/app.log]","delay":3,"lastlogsize":100,"mtime":0}]})";

	{
		active_checks_settings settings = test_settings();
		const std::unique_ptr<value_store> store = open_ready(options_for(path));

		settings.store = store.get();
		active_checks_state st(std::move(settings));

		init_active_metrics(st);
		network().script.push_back({fail_step::none, list, ""});
		ASSERT_EQ(SUCCEED, refresh_active_checks(st, "srv", 10051));
		// The item read on to 250 and buffered the line; the agent stops.
		ASSERT_EQ(SUCCEED, st.buffer->process_value("srv", 10051,
				{.host = "host1", .key = "log[/var/log/app.log]", .value = "line", .lastlogsize = 250,
						.flags = ACTIVE_FLAG_LOG | ACTIVE_FLAG_PERSISTENT}));
		free_active_metrics(st);
	}

	active_checks_settings settings = test_settings();
	const std::unique_ptr<value_store> store = open_ready(options_for(path));

	settings.store = store.get();
	active_checks_state st(std::move(settings));

	init_active_metrics(st);
	load_stored_positions(st, "srv", 10051);
	ASSERT_EQ(FAIL, refresh_active_checks(st, "srv", 10051));
	ASSERT_TRUE(st.metrics.empty());

	std::vector<std::string> lines = stderr_lines([&] { EXPECT_EQ(SUCCEED, use_stored_check_list(st, "srv", 10051)); });

	EXPECT_EQ((std::vector<std::string>{"Warning: active checks of [srv:10051] run from the list kept in buffer file \"" +
					  path + "\" until the server answers"}),
			lines);
	ASSERT_EQ(2U, st.metrics.size());
	const active_metric* ping = st.metrics_by_key.at("agent.ping");
	const active_metric* log = st.metrics_by_key.at("log[/var/log/app.log]");

	EXPECT_EQ(7, ping->refresh);
	EXPECT_EQ(3, log->refresh);
	EXPECT_EQ(250U, log->log.lastlogsize);
	EXPECT_EQ(0, log->log.skip_old_data);

	// The server's answer later keeps the item where it is.
	network().script.push_back({fail_step::none, list, ""});
	ASSERT_EQ(SUCCEED, refresh_active_checks(st, "srv", 10051));
	EXPECT_EQ(250U, st.metrics_by_key.at("log[/var/log/app.log]")->log.lastlogsize);
	free_active_metrics(st);
}
}  // namespace

namespace
{
// A file that may only be read leaves the agent with its memory buffer.
TEST(ValueStore, ReadOnlyFileLeavesTheMemoryBuffer)
{
	temp_dir dir;
	const std::string path = dir.file("buffer.db");

	open_ready(options_for(path)).reset();
	std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
			std::filesystem::perms::others_read);
	if (std::ofstream probe(std::filesystem::path(path), std::ios::app); probe.is_open())
		GTEST_SKIP() << "this account may write a read-only file";

	std::unique_ptr<value_store> store;
	std::string message;

	EXPECT_EQ(value_store_open::memory, value_store::open(options_for(path), store, message));
	EXPECT_EQ("buffer file \"" + path + "\" is read-only; values are kept in memory only", message);
	EXPECT_EQ(nullptr, store);
	std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}
}  // namespace
