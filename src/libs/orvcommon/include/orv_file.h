// Files by descriptor: opening for reading, reading one line of text in an
// encoding, and on Windows a file's status read through a handle and the C
// library's error number for a system error code. Included by orvcommon.h.
#ifndef ORV_FILE_H
#define ORV_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads one line (line end included) from the current position of fd into
// buf, and leaves the position just after it. Returns the line's length, 0 at
// the end of the file, -1 on a read or seek error.
int64_t orv_read_text_line(int fd, char* buf, size_t size, std::string_view encoding);

// Thin file-descriptor helpers (the C runtime's descriptors on Windows, opened
// in binary mode; paths are UTF-8). On Windows the file is opened sharing
// reading, writing and deletion, so that the application that owns it can
// go on writing, renaming and deleting it while it is read; a failed open
// leaves the C library's error number in errno.
int orv_fd_open_read(const char* path);
// orv_fd_open_read() for reading a file's contents without waiting for
// another party. Natively the open does not wait for a FIFO to get a writer,
// and a file that cannot be positioned (a FIFO, a socket, a terminal, whose
// reads wait for a peer) is refused: -1 with errno ESPIPE. On Windows it is
// orv_fd_open_read().
int orv_fd_open_read_contents(const char* path);
int orv_fd_close(int fd);
int64_t orv_fd_read(int fd, void* buf, size_t size);
// whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or -1.
int64_t orv_fd_seek(int fd, int64_t offset, int whence);

#ifdef _WIN32
// The status of a file or directory on Windows, read from the file itself
// (the path's links followed), not from its directory entry, which lags
// behind for a file that its writer holds open.
struct orv_win_file_info
{
	bool directory = false;
	bool device = false;  // a console, pipe or other device, not a file
	uint64_t size = 0;
	// File times: 100-nanosecond ticks since 1601-01-01 UTC (see
	// orv_filetime_to_unix()).
	uint64_t create_ticks = 0, access_ticks = 0, write_ticks = 0;
};

// 0 with info filled, or the system error code.
unsigned long orv_win_file_info_get(const std::wstring& path, orv_win_file_info& info);

// The C library's error number for the system error code of a failed file
// call, as the C run time's own file functions set it (ENOENT for a missing
// file or folder, EACCES for refused access, EINVAL for anything unknown).
int orv_win_errno(unsigned long code);
#endif

#endif
