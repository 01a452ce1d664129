// Files read through the C runtime's descriptors on Windows: the owner of a
// file keeps renaming and deleting it while it is read, and failed opens
// carry the C library's error numbers.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <string>

#include "orvcommon.h"
#include "scratch_dir.h"

namespace
{
std::string read_all(int fd)
{
	std::string bytes;
	char buf[64];

	for (int64_t got; 0 < (got = orv_fd_read(fd, buf, sizeof(buf)));)
		bytes.append(buf, static_cast<size_t>(got));

	return bytes;
}

// What the application that owns a log does to it while the agent reads it.
TEST(file_win32, an_open_file_can_be_renamed_and_deleted_by_its_owner)
{
	struct owner_step
	{
		const char* name;
		bool (*act)(const std::wstring& path, const std::wstring& other);
		bool keeps_the_name;  // the file is still found under its name afterwards
	};

	const owner_step steps[] = {
			{"rename", [](const std::wstring& p, const std::wstring& o) { return 0 != MoveFileExW(p.c_str(), o.c_str(), 0); },
					false},
			{"delete", [](const std::wstring& p, const std::wstring&) { return 0 != DeleteFileW(p.c_str()); }, false},
			{"open for deletion", [](const std::wstring& p, const std::wstring&) {
				 HANDLE h = CreateFileW(p.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
						 OPEN_EXISTING, 0, nullptr);
				 CloseHandle(h);
				 return INVALID_HANDLE_VALUE != h;
			 },
					true},
			{"append", [](const std::wstring& p, const std::wstring&) {
				 HANDLE h = CreateFileW(p.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
						 OPEN_EXISTING, 0, nullptr);
				 DWORD written = 0;
				 const bool ok = INVALID_HANDLE_VALUE != h && WriteFile(h, "more\n", 5, &written, nullptr);
				 CloseHandle(h);
				 return ok;
			 },
					true},
	};

	for (const owner_step& step : steps)
	{
		SCOPED_TRACE(step.name);
		scratch_dir dir("orvfile_win32_");
		const std::string path = dir.write("app.log", "line 1\n");
		const std::wstring wide = orv_utf8_to_wide(path), other = orv_utf8_to_wide(dir.file("app.log.1"));
		const int fd = orv_fd_open_read(path.c_str());

		ASSERT_NE(-1, fd) << errno;
		EXPECT_TRUE(step.act(wide, other)) << GetLastError();
		// What was opened stays readable to the end.
		EXPECT_EQ(0, read_all(fd).find("line 1\n"));
		EXPECT_EQ(0, orv_fd_close(fd));
		EXPECT_EQ(step.keeps_the_name, INVALID_FILE_ATTRIBUTES != GetFileAttributesW(wide.c_str()));
	}
}

TEST(file_win32, failed_opens_give_the_c_library_error_numbers)
{
	scratch_dir dir("orvfile_win32_");
	const std::string file = dir.write("a.txt", "x");

	struct row
	{
		std::string path;
		int err;
	};

	const row rows[] = {
			{dir.file("missing.txt"), ENOENT},
			{dir.file("no_dir\\a.txt"), ENOENT},
			// A name that no file can have is a missing file.
			{dir.file("a?.txt"), ENOENT},
			{"", ENOENT},
			// A directory has no data to read.
			{dir.dir(), EACCES},
	};

	for (const row& r : rows)
	{
		SCOPED_TRACE(r.path);
		errno = 0;
		EXPECT_EQ(-1, orv_fd_open_read(r.path.c_str()));
		EXPECT_EQ(r.err, errno);
	}

	const int fd = orv_fd_open_read(file.c_str());

	ASSERT_NE(-1, fd);
	EXPECT_EQ("x", read_all(fd));
	EXPECT_EQ(0, orv_fd_close(fd));
}

TEST(file_win32, system_error_codes_as_c_library_error_numbers)
{
	struct row
	{
		unsigned long code;
		int err;
	};

	const row rows[] = {
			{ERROR_FILE_NOT_FOUND, ENOENT},
			{ERROR_PATH_NOT_FOUND, ENOENT},
			{ERROR_INVALID_DRIVE, ENOENT},
			{ERROR_BAD_NETPATH, ENOENT},
			{ERROR_INVALID_NAME, ENOENT},
			{ERROR_FILENAME_EXCED_RANGE, ENOENT},
			{ERROR_ACCESS_DENIED, EACCES},
			{ERROR_SHARING_VIOLATION, EACCES},
			{ERROR_LOCK_VIOLATION, EACCES},
			{ERROR_WRITE_PROTECT, EACCES},
			{ERROR_TOO_MANY_OPEN_FILES, EMFILE},
			{ERROR_INVALID_HANDLE, EBADF},
			{ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
			{ERROR_FILE_EXISTS, EEXIST},
			{ERROR_DISK_FULL, ENOSPC},
			{ERROR_INVALID_PARAMETER, EINVAL},
			{ERROR_SEM_TIMEOUT, EINVAL},
	};

	for (const row& r : rows)
		EXPECT_EQ(r.err, orv_win_errno(r.code)) << r.code;
}
}  // namespace
