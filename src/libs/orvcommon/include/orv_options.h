// Command-line option parser and the usage, help and version printers shared
// by the three programs. Included by orvcommon.h.
#ifndef ORV_OPTIONS_H
#define ORV_OPTIONS_H

#include <string>
#include <string_view>
#include <vector>

// The program's command-line arguments as UTF-8 texts, argv[0] included,
// ready for the parser. On Windows they come from the wide command line once
// for the whole program (the narrow argv that the C runtime builds is in the
// ANSI code page, which cannot hold every name and is not UTF-8); natively
// they are argv as it is.
class orv_utf8_arguments
{
public:
	orv_utf8_arguments(int argc, char** argv);
	orv_utf8_arguments(const orv_utf8_arguments&) = delete;
	orv_utf8_arguments& operator=(const orv_utf8_arguments&) = delete;

	int argc() const { return static_cast<int>(texts_.size()); }
	// Null-terminated like main()'s argv; valid while the object lives.
	char** argv() { return pointers_.data(); }

private:
	std::vector<std::string> texts_;
	std::vector<char*> pointers_;
};

// Argument kinds of a long option.
constexpr int ORV_NO_ARGUMENT = 0;
constexpr int ORV_REQUIRED_ARGUMENT = 1;
constexpr int ORV_OPTIONAL_ARGUMENT = 2;

// One row of a long-option table; a table ends with a row whose name is null.
struct orv_long_option
{
	const char* name;
	int has_arg;  // ORV_NO_ARGUMENT, ORV_REQUIRED_ARGUMENT or ORV_OPTIONAL_ARGUMENT
	int* flag;    // when set, a match stores val here and the parser returns 0
	int val;      // returned on a match (or stored in *flag)
};

// Parser state, program-wide (one parse per process).
extern char* orv_optarg;  // argument of the option just returned, or null
extern int orv_optind;    // next element to look at; 0 makes the next call start afresh
extern int orv_opterr;    // messages are kept while this is non-zero (initially 1)
extern int orv_optopt;    // option character of the last error

// Returns the next option character, the value of a matched long option (or 0
// when it has a flag destination), 0 on an error (':' for a missing argument
// when the option string begins with ':'), 1 for a non-option element when
// the option string begins with '-', and -1 once the options are exhausted.
// Unless the option string begins with '+' or '-', the elements of argv are
// reordered so that, at the end, orv_optind indexes the first non-option.
int orv_parse_options(int argc, char** argv, const char* optstring, const orv_long_option* long_options,
		int* longindex);

// The message of the error that the last call found ("invalid option -- %c",
// "unrecognized option `--%s'", ...), empty when it found none or orv_opterr
// is 0. The programs write it to standard error.
const std::string& orv_option_error();

// Puts the parser back into its initial state (used by tests and by anyone
// who needs to parse a second element list).
void orv_reset_options();

// What the printers need to know about a program. The program name is the
// one set with orv_set_progname() (orvcommon.h).
struct orv_program_texts
{
	std::string title;                            // first word(s) of the version line
	std::vector<std::vector<std::string>> usage;  // per usage line: the words after the program name
	std::vector<std::string> help;                // help lines, printed one per line after the usage
};

// Text builders behind the printers (kept apart so they can be checked without
// capturing standard output).
std::string orv_usage_text(std::string_view progname, const std::vector<std::vector<std::string>>& usage);
std::string orv_help_text(std::string_view progname, const orv_program_texts& texts);
// build_notes ends the version text: what the program was built with (the
// TLS library's line).
std::string orv_version_text(std::string_view title, std::string_view build_notes);

// The printers write to standard output and flush it.
void orv_show_usage(const orv_program_texts& texts);
void orv_show_help(const orv_program_texts& texts);
void orv_show_version(const orv_program_texts& texts, std::string_view build_notes);

#endif
