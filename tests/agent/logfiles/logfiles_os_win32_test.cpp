// Windows file times and identities of log file monitoring, and the share
// modes that leave the writing application free.
#include <gtest/gtest.h>

#undef _WIN32_WINNT
// Has to be set before windows.h is included, because the header reads it to decide which
// declarations it offers.
#define _WIN32_WINNT 0x0602
#include <windows.h>

#include "logfiles_test_util.h"
#include "orv_win32_functions.h"
#include "orvsys.h"
#include "orvcommon.h"

// Converts Unix time to the 100 ns ticks since 1601 that Windows uses. 1600000000 s and 123456700
// ns become 16000000000000000 + 1234567 + 116444736000000000 = 132444736001234567 ticks. Anything
// finer than 100 ns is dropped. A failed ASSERT returns from this helper only, not from the
// calling test.
void logfiles_test::set_mtime(const std::string& path, int64_t seconds, int64_t ns)
{
	const std::wstring wide = orv_utf8_to_wide(path);
	// The right to write attributes is enough to set times, and sharing everything lets this work
	// while others hold the file. The backup flag allows directories to be opened as well.
	HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

	ASSERT_NE(INVALID_HANDLE_VALUE, h) << path;

	const uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000 + static_cast<uint64_t>(ns) / 100 +
			116444736000000000ULL;
	FILETIME ft;

	ft.dwLowDateTime = static_cast<DWORD>(ticks);
	ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);

	// The result is kept so that the handle is closed before the assertion can return.
	const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);

	CloseHandle(h);
	ASSERT_TRUE(ok) << path;
}

namespace
{
using namespace logfiles_test;

TEST(logfiles_os, identity_from_the_file_index_and_the_128_bit_id)
{
	temp_dir tmp;
	const std::string path = tmp.file("a.log");
	logfile_reader reader;
	std::string error;
	uint64_t dev = 0, ino_lo = 0, ino_hi = 0;

	write_file(path, "x\n");
	ASSERT_EQ(SUCCEED, reader.open(path.c_str(), error)) << error;
	ASSERT_EQ(SUCCEED, reader.identity(path.c_str(), LOGFILE_ID_INDEX, dev, ino_lo, ino_hi, error)) << error;

	BY_HANDLE_FILE_INFORMATION info;
	// The reader still has the file open, so this second handle has to share reading.
	HANDLE h = CreateFileW(orv_utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
			OPEN_EXISTING, 0, nullptr);

	ASSERT_NE(INVALID_HANDLE_VALUE, h);
	ASSERT_TRUE(GetFileInformationByHandle(h, &info));
	CloseHandle(h);
	EXPECT_EQ(info.dwVolumeSerialNumber, dev);
	EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, ino_lo);
	EXPECT_EQ(0u, ino_hi);

	// The 128-bit id, through the looked-up function: its low half is the
	// file index.
	orv_import_optional_functions();
	ASSERT_NE(nullptr, orv_win32().GetFileInformationByHandleEx);

	// The high half starts at 1, so the zero expected below must have been written by the call.
	uint64_t dev2 = 0, lo2 = 0, hi2 = 1;

	ASSERT_EQ(SUCCEED, reader.identity(path.c_str(), LOGFILE_ID_128, dev2, lo2, hi2, error)) << error;
	EXPECT_EQ(ino_lo, lo2);
	// Holds on volumes whose ids fit in 64 bits, as on NTFS.
	EXPECT_EQ(0u, hi2);
	// The older call reports a 32-bit volume serial number and the newer one 64 bits, so only the
	// low halves are compared.
	EXPECT_EQ(dev & 0xffffffffu, dev2 & 0xffffffffu);
}

// Renaming and deleting a file that is open work only if its handles share deletion, and appending
// needs shared writing. If the reader opened with less, the application could not rotate its log.
TEST(logfiles_os, an_open_log_can_be_renamed_written_and_deleted)
{
	temp_dir tmp;
	const std::string path = tmp.file("app.log"), rotated = tmp.file("app.log.1");
	logfile_reader reader;
	std::string error;
	char buf[16] = {};

	write_file(path, "line 1\n");
	ASSERT_EQ(SUCCEED, reader.open(path.c_str(), error)) << error;

	// The writing application rotates while the agent holds the file.
	ASSERT_TRUE(MoveFileExW(orv_utf8_to_wide(path).c_str(), orv_utf8_to_wide(rotated).c_str(), 0))
			<< GetLastError();
	append_file(rotated, "line 2\n");
	// The handle follows the file and not its name: the 7 bytes from before the rename and the 7
	// appended after it arrive in one read.
	EXPECT_EQ(14, reader.read(buf, sizeof(buf), error));
	EXPECT_EQ(std::string("line 1\nline 2\n"), std::string(buf, 14));
	EXPECT_TRUE(DeleteFileW(orv_utf8_to_wide(rotated).c_str())) << GetLastError();
	EXPECT_EQ(SUCCEED, reader.close(error));
}

TEST(logfiles_os, stat_and_volume)
{
	temp_dir tmp;
	const std::string path = tmp.file("a.log");
	logfile_status status;
	std::string error;
	int mode = -1;

	write_file(path, "abc");
	// The nanoseconds are a multiple of 100, so they survive the conversion to file time
	// unchanged.
	set_mtime(path, 1600000000, 123456700);
	ASSERT_EQ(SUCCEED, logfile_stat(path.c_str(), status, error)) << error;
	EXPECT_TRUE(status.regular);
	EXPECT_FALSE(status.directory);
	EXPECT_EQ(3u, status.size);
	EXPECT_EQ(1600000000, status.mtime);
	EXPECT_EQ(123456700, status.mtime_ns);

	// The same status object is used again, so the flag for a regular file has to be reset by the
	// call.
	ASSERT_EQ(SUCCEED, logfile_stat(tmp.dir().c_str(), status, error)) << error;
	EXPECT_TRUE(status.directory);
	EXPECT_FALSE(status.regular);

	EXPECT_EQ(SUCCEED, logfile_volume_id_mode(path.c_str(), mode, error)) << error;
	// The mode depends on the volume that holds the temporary directory, so the test only requires
	// that one was set.
	EXPECT_NE(-1, mode);
}
}  // namespace
