// Configuration files of "Parameter=value" lines: value types with range
// checks, repeated parameters, the Include directive (files, directories and
// name patterns) and the nesting limit.
//
// Errors: the reader stops at the first error and returns FAIL with the
// message in a std::string& out-parameter; it never prints it and never ends
// the process. The programs print the message and end with status 1.
#ifndef ORVCONF_H
#define ORVCONF_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Requirement: whether a missing top-level file is an error.
constexpr int ORV_CFG_FILE_REQUIRED = 0, ORV_CFG_FILE_OPTIONAL = 1;
// Strictness: whether a parameter that the table does not name is an error.
constexpr int ORV_CFG_NOT_STRICT = 0, ORV_CFG_STRICT = 1;

// Value types and the destination kind each one needs:
//   TYPE_INT          int*                          number, last occurrence wins
//   TYPE_STRING       std::optional<std::string>*   text, last occurrence wins
//   TYPE_MULTISTRING  std::vector<std::string>*     every occurrence appended
//   TYPE_UINT64       uint64_t*                     number, last occurrence wins
//   TYPE_STRING_LIST  std::optional<std::string>*   comma list with blanks around
//                                                   elements removed, last wins
//   TYPE_IGNORED      nullptr                       any value accepted, none kept:
//                                                   a parameter of no use here
// An unset text stays std::nullopt, so "LogFile=" (empty) differs from absent.
constexpr int TYPE_INT = 0, TYPE_STRING = 1, TYPE_MULTISTRING = 2, TYPE_UINT64 = 3, TYPE_STRING_LIST = 4,
		TYPE_IGNORED = 5;
constexpr int PARM_OPT = 0, PARM_MAND = 1;

using cfg_destination =
		std::variant<int*, std::optional<std::string>*, std::vector<std::string>*, uint64_t*, std::nullptr_t>;

// One row of a parameter table. Names are compared byte for byte. Numbers
// must lie in min..max; a max of 0 means no upper limit (an integer is still
// limited to what an int holds). Only integer, string and string-list rows
// may be mandatory: an integer of 0 or an unset text counts as missing.
struct cfg_parameter
{
	const char* name;
	cfg_destination destination;
	int type;
	int mandatory;
	uint64_t min;
	uint64_t max;
};

// Reads the file at path (UTF-8; nullptr reads nothing) and its includes into
// the table's destinations, then checks the mandatory parameters. SUCCEED,
// or FAIL with the message in error. The message is empty only when a
// directory named by an Include cannot be listed.
int cfg_read_file(const char* path, std::span<const cfg_parameter> table, int requirement, int strictness,
		std::string& error);

#endif
