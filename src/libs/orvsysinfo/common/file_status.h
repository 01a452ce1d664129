// Private to orvsysinfo: the status of a file as the file items see it.
#ifndef ORV_FILE_STATUS_H
#define ORV_FILE_STATUS_H

#include <cstdint>

enum class orv_file_type
{
	regular,
	directory,
	other
};

struct orv_file_status
{
	orv_file_type type = orv_file_type::other;
	int64_t size = 0;
	int64_t access_time = 0;  // seconds since 1970-01-01 UTC
	int64_t modify_time = 0;
	int64_t change_time = 0;  // Windows: the creation time
};

// Status of path (UTF-8). When the path is not a directory and its entry shows
// 0 bytes, the file is opened and the status of the open file is taken, so
// that files whose directory entry lags behind report their real size. FAIL
// with the C library's error number in err (also when that open fails).
int orv_file_status_get(const char* path, orv_file_status& status, int& err);

#endif
