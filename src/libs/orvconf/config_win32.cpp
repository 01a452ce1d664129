// Windows file system calls of the configuration parser: UTF-16 paths.
#include <windows.h>

#include <cerrno>

#include "cfg_internal.h"
#include "orvcommon.h"

namespace {

struct find_closer
{
	void operator()(HANDLE handle) const { FindClose(handle); }
};

}  // namespace

cfg_path_style cfg_native_path_style()
{
	return cfg_path_style::windows;
}

cfg_file cfg_open_file(const std::string& path, int& error)
{
	// Text mode: CR LF is read as LF.
	cfg_file file(_wfopen(orv_utf8_to_wide(path).c_str(), L"r"));

	if (nullptr == file)
		error = errno;

	return file;
}

int cfg_stat_path(const std::string& path, bool& is_directory, int& error)
{
	orv_win_file_info info;

	// Through a handle on the path, links followed, as the C library's
	// status would; its error number for the message.
	if (const unsigned long code = orv_win_file_info_get(orv_utf8_to_wide(path), info); 0 != code)
	{
		error = orv_win_errno(code);
		return FAIL;
	}

	is_directory = info.directory;
	return SUCCEED;
}

int cfg_list_dir(const std::string& path, std::vector<cfg_dir_entry>& entries)
{
	std::wstring pattern = orv_utf8_to_wide(path);

	if (!pattern.ends_with(L'\\'))
		pattern += L'\\';
	pattern += L'*';

	WIN32_FIND_DATAW data;
	// FindFirstFileW fails with INVALID_HANDLE_VALUE, not NULL.
	HANDLE handle = FindFirstFileW(pattern.c_str(), &data);

	if (INVALID_HANDLE_VALUE == handle)
		return FAIL;

	std::unique_ptr<void, find_closer> find(handle);

	// Every entry counts, the first one too: a drive's root directory has no
	// "." entry, and "." and ".." are directories, which are skipped anyway.
	do
	{
		std::string name = orv_wide_to_utf8(data.cFileName);

		if ("." == name || ".." == name)
			continue;

		entries.push_back({std::move(name), 0 != (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)});
	}
	while (FindNextFileW(handle, &data));

	// FindNextFileW ends a listing with ERROR_NO_MORE_FILES; any other error
	// is a listing cut short, which would leave files of the folder unread.
	if (ERROR_NO_MORE_FILES != GetLastError())
		return FAIL;

	return SUCCEED;
}
