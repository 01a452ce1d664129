// Internals of the configuration parser, shared between its files and its
// tests. Not part of the library's public interface.
#ifndef ORVCONF_CFG_INTERNAL_H
#define ORVCONF_CFG_INTERNAL_H

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvconf.h"

// Reads one file at nesting level level (0 for the top-level file). SUCCEED,
// or FAIL with the message in error (left empty when a directory of an
// Include cannot be listed, which has no message of its own).
int cfg_read_level(const char* path, std::span<const cfg_parameter> table, int level, int requirement,
		int strictness, std::string& error);

// Handles the value of one Include line read at nesting level level.
int cfg_read_include(const std::string& value, std::span<const cfg_parameter> table, int level, int strictness,
		std::string& error);

// Reads the files of directory base whose names match pattern (all files
// when there is none).
int cfg_read_dir(const std::string& base, const std::optional<std::string>& pattern,
		std::span<const cfg_parameter> table, int level, int strictness, std::string& error);

// File name test: '*' matches any run of characters, everything else itself
// regardless of ASCII letter case.
bool cfg_match_pattern(std::string_view name, std::string_view pattern);

// Path rules of an Include value. Windows: backslash separators, and a bare
// drive ("C:") left over from "C:\..." means that drive's root. Native: '/'
// separators, and a bare "/" left over means the root directory.
enum class cfg_path_style
{
	windows,
	posix
};

struct cfg_include_path
{
	std::string base;                    // file or directory to examine
	std::optional<std::string> pattern;  // file name pattern inside base
};

// Splits an Include value into base path and pattern. FAIL with the message
// to print in error.
int cfg_split_include(std::string_view value, cfg_path_style style, cfg_include_path& out, std::string& error);

// Platform layer: the only parts that talk to the operating system.
struct cfg_file_closer
{
	void operator()(FILE* file) const { fclose(file); }
};
using cfg_file = std::unique_ptr<FILE, cfg_file_closer>;

struct cfg_dir_entry
{
	std::string name;  // UTF-8
	bool is_directory;
};

cfg_path_style cfg_native_path_style();
// Opens a file for reading in text mode; on failure returns null with the C
// library's error number in error.
cfg_file cfg_open_file(const std::string& path, int& error);
// SUCCEED with is_directory set, or FAIL with the C library's error number.
int cfg_stat_path(const std::string& path, bool& is_directory, int& error);
// Every entry of a directory other than "." and "..", in the order the system
// gives them. FAIL when the directory cannot be enumerated.
int cfg_list_dir(const std::string& path, std::vector<cfg_dir_entry>& entries);

#endif
