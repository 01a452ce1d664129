// Native file times and identities of log file monitoring.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "logfiles_test_util.h"
#include "orvsys.h"

void logfiles_test::set_mtime(const std::string& path, int64_t seconds, int64_t ns)
{
	const struct timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(ns)},
			{static_cast<time_t>(seconds), static_cast<long>(ns)}};

	ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

namespace
{
using namespace logfiles_test;

TEST(logfiles_os, identity_is_device_and_inode)
{
	temp_dir tmp;
	const std::string path = tmp.file("a.log");
	logfile_reader reader;
	std::string error;
	uint64_t dev = 0, ino_lo = 0, ino_hi = 1;
	struct stat st;

	write_file(path, "x\n");
	ASSERT_EQ(0, stat(path.c_str(), &st));
	ASSERT_EQ(SUCCEED, reader.open(path.c_str(), error));
	ASSERT_EQ(SUCCEED, reader.identity(path.c_str(), LOGFILE_ID_INDEX, dev, ino_lo, ino_hi, error));
	EXPECT_EQ(static_cast<uint64_t>(st.st_dev), dev);
	EXPECT_EQ(static_cast<uint64_t>(st.st_ino), ino_lo);
	EXPECT_EQ(0u, ino_hi);

	int mode = -1;

	EXPECT_EQ(SUCCEED, logfile_volume_id_mode(path.c_str(), mode, error));
	EXPECT_EQ(LOGFILE_ID_INDEX, mode);

	logfile_status status;

	set_mtime(path, 1600000000, 123456789);
	ASSERT_EQ(SUCCEED, logfile_stat(path.c_str(), status, error));
	EXPECT_EQ(1600000000, status.mtime);
	EXPECT_EQ(123456789, status.mtime_ns);
	EXPECT_TRUE(status.regular);
}
// A FIFO put where a log file was listed: the open neither waits for a
// writer nor hands over a stream whose reads would, with or without one.
TEST(logfiles_os, a_fifo_is_refused_at_once)
{
	temp_dir tmp;
	const std::string path = tmp.file("a.log");

	ASSERT_EQ(0, mkfifo(path.c_str(), 0600));

	for (const bool writer_present : {false, true})
	{
		SCOPED_TRACE(writer_present ? "with a silent writer" : "without a writer");
		int writer = writer_present ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
		ASSERT_EQ(writer_present, -1 != writer);

		auto opened = std::async(std::launch::async, [&path]() {
			logfile_reader reader;
			std::string error;

			EXPECT_EQ(FAIL, reader.open(path.c_str(), error));
			EXPECT_EQ(orv_errno_text(ESPIPE), error);
			EXPECT_FALSE(reader.is_open());
		});

		if (std::future_status::ready != opened.wait_for(std::chrono::seconds(5)))
		{
			ADD_FAILURE() << "the open did not answer within 5 s";
			// A writer that comes and goes ends the wait of the open; the end
			// of the silent writer ends a read.
			close(writer_present ? writer : open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
			writer = -1;
			opened.wait();
		}

		if (-1 != writer)
			close(writer);
	}
}
}  // namespace
