// Native file system calls of the configuration parser.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "cfg_internal.h"
#include "orvcommon.h"

namespace {

struct dir_closer
{
	void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

cfg_path_style cfg_native_path_style()
{
	return cfg_path_style::posix;
}

cfg_file cfg_open_file(const std::string& path, int& error)
{
	cfg_file file(fopen(path.c_str(), "r"));

	if (nullptr == file)
	{
		error = errno;
		return nullptr;
	}

	// A directory opens here but reads as nothing; refuse it as Windows does,
	// so that it is not taken for an empty file.
	struct stat st;

	if (0 == fstat(fileno(file.get()), &st) && S_ISDIR(st.st_mode))
	{
		error = EISDIR;
		return nullptr;
	}

	return file;
}

int cfg_stat_path(const std::string& path, bool& is_directory, int& error)
{
	struct stat st;

	if (0 != stat(path.c_str(), &st))
	{
		error = errno;
		return FAIL;
	}

	is_directory = S_ISDIR(st.st_mode);
	return SUCCEED;
}

int cfg_list_dir(const std::string& path, std::vector<cfg_dir_entry>& entries)
{
	std::unique_ptr<DIR, dir_closer> dir(opendir(path.c_str()));

	if (nullptr == dir)
		return FAIL;

	const std::string prefix = path.ends_with('/') ? path : path + '/';

	// "." and ".." come at no fixed place in this listing, so they are left
	// out by name.
	while (const dirent* entry = readdir(dir.get()))
	{
		const std::string name = entry->d_name;

		if ("." == name || ".." == name)
			continue;

		struct stat st;
		const bool is_directory = 0 == stat((prefix + name).c_str(), &st) && S_ISDIR(st.st_mode);

		entries.push_back({name, is_directory});
	}

	return SUCCEED;
}
