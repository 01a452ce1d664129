// The buffer file on a disk that fills up: the store stops growing, new
// values stay in memory, and the agent says so. The file size limit of a
// child process stands for the full disk, so that nothing else is touched.
// And a read-only file, opened by a child without the administrator's right
// to write any file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "active_checks_test_util.h"
#include "logfiles_test_util.h"
#include "value_buffer.h"
#include "value_store.h"

namespace
{
using namespace active_test;

// Exit codes of the child: which check failed.
enum child_result
{
	passed = 0,
	not_opened = 10,
	never_failed,
	grew_after_failure,
	nothing_in_memory,
	not_said,
	not_read_only,
	wrong_message,
	no_user,
};

child_result open_read_only(const std::string& path)
{
	// An account that the system's permissions apply to.
	if (0 == getuid() && (0 != setgid(65534) || 0 != setuid(65534)))
		return no_user;

	value_store_options options;
	std::unique_ptr<value_store> store;
	std::string message;

	options.path = path;
	if (value_store_open::memory != value_store::open(options, store, message) || nullptr != store)
		return not_read_only;

	return "buffer file \"" + path + "\" is read-only; values are kept in memory only" == message ? passed
																							   : wrong_message;
}

int in_child(child_result (*f)(const std::string&), const std::string& path)
{
	const pid_t pid = fork();

	if (0 == pid)
		_exit(f(path));

	int status = 0;

	if (-1 == pid || pid != waitpid(pid, &status, 0) || !WIFEXITED(status))
		return -1;

	return WEXITSTATUS(status);
}

child_result fill_the_disk(const std::string& path)
{
	active_checks_settings settings = test_settings(100, 3600);
	value_store_options options;
	std::unique_ptr<value_store> store;
	std::string message;

	options.path = path;
	options.now = fake_now;
	if (value_store_open::ready != value_store::open(options, store, message))
		return not_opened;

	settings.store = store.get();
	value_buffer buffer(settings);

	// Writes past this offset fail as on a full disk.
	signal(SIGXFSZ, SIG_IGN);
	const rlimit limit{256 * 1024, 256 * 1024};
	setrlimit(RLIMIT_FSIZE, &limit);

	const std::string big(2000, 'x');
	std::string said;
	int64_t stored_at_failure = -1;

	for (int i = 0; i < 1000 && store->writable(); i++)
	{
		::testing::internal::CaptureStderr();
		buffer.process_value("srv", 10051, {.host = "host1", .key = "agent.ping", .value = big.c_str()});
		now_value() += 1;
		buffer.send_buffer("srv", 10051);
		said += ::testing::internal::GetCapturedStderr();
	}

	if (store->writable())
		return never_failed;

	stored_at_failure = store->count("srv:10051");
	for (int i = 0; i < 5; i++)
	{
		buffer.process_value("srv", 10051, {.host = "host1", .key = "agent.ping", .value = "1"});
		now_value() += 1;
		buffer.send_buffer("srv", 10051);
	}

	if (store->count("srv:10051") != stored_at_failure)
		return grew_after_failure;
	if (5 > buffer.count())
		return nothing_in_memory;
	if (std::string::npos == said.find("Warning: cannot write buffer file \"" + path + "\": ") ||
			std::string::npos == said.find("; new values are kept in memory only"))
	{
		return not_said;
	}

	return passed;
}

TEST(ValueStoreFaults, FullDiskStopsTheStoreAndTheAgentGoesOnWithMemory)
{
	logfiles_test::temp_dir dir;

	EXPECT_EQ(passed, in_child(fill_the_disk, dir.file("buffer.db")));
}

TEST(ValueStoreFaults, ReadOnlyFileLeavesTheMemoryBuffer)
{
	logfiles_test::temp_dir dir;
	const std::string path = dir.file("buffer.db");

	{
		value_store_options options;
		std::unique_ptr<value_store> store;
		std::string message;

		options.path = path;
		ASSERT_EQ(value_store_open::ready, value_store::open(options, store, message)) << message;
	}
	std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
			std::filesystem::perms::others_read);

	EXPECT_EQ(passed, in_child(open_read_only, path));
}
}  // namespace
