// Regular-expression matching for the items that filter text: search and
// substitution with an output template, plain substring tests, and the
// global regular expressions (named expression lists sent by the server with
// the list of active checks; a pattern "@name" refers to one).
//
// Expressions follow the POSIX extended syntax with the GNU extensions (\w,
// \b, \<, back-references, ...). Matching is byte-wise in the C locale.
#ifndef ORVREGEXP_H
#define ORVREGEXP_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvcommon.h"

// Compile flags of regexp_find() and regexp_substitute(). Other bits are
// ignored. With ORV_REG_NEWLINE, '.' and bracket lists do not match a newline,
// and '^' and '$' also match just after and just before one.
constexpr int ORV_REG_EXTENDED = 1, ORV_REG_ICASE = 2, ORV_REG_NEWLINE = 4;

// Expression types of a global regular expression entry.
constexpr int EXPR_SUBSTRING = 0;          // the expression occurs in the text
constexpr int EXPR_ANY_SUBSTRING = 1;      // one element of the delimited list occurs
constexpr int EXPR_NO_SUBSTRING = 2;       // the expression does not occur
constexpr int EXPR_REGEXP_MATCH = 3;       // the regular expression matches (and gives the output)
constexpr int EXPR_REGEXP_NO_MATCH = 4;    // the regular expression does not match
constexpr int EXPR_EVENTLOG_INCLUDE = 250; // eventlog_ext[] include rule; fails in ordinary matching
constexpr int EXPR_EVENTLOG_EXCLUDE = 251; // eventlog_ext[] exclude rule; fails in ordinary matching

// One entry of a global regular expression; a name may have several entries,
// and all of them must succeed for the name to match.
struct global_regexp
{
	std::string name;               // without the '@'
	std::string expression;
	int expression_type = EXPR_SUBSTRING;
	char exp_delimiter = '\0';      // list delimiter of EXPR_ANY_SUBSTRING
	unsigned char case_sensitive = 1;  // 1 case-sensitive, 0 not (see string_contains())
};

// The entries in the order received. Each active-checks thread keeps its own.
using global_regexp_list = std::vector<global_regexp>;

// Appends an entry with copies of the texts. case_sensitive is kept as a
// byte, as received.
void add_global_regexp(global_regexp_list& list, std::string_view name, std::string_view expression,
		int expression_type, char exp_delimiter, int case_sensitive);

// Removes all entries.
void clear_global_regexps(global_regexp_list& list);

// True when at least one entry has exactly this name.
bool global_regexp_exists(const global_regexp_list& list, std::string_view name);

// For a pattern that starts with '@': SUCCEED when the list has the name that
// follows, otherwise FAIL with "Global regular expression \"<name>\" does not
// exist." in error. Any other pattern (also null or empty) is SUCCEED.
int check_global_regexp_reference(const global_regexp_list& list, const char* pattern, std::string& error);

// Searches text for the pattern compiled with flags. Returns the address in
// text where the first match starts and sets *length (when given) to its
// length in bytes; null when nothing matches or the pattern does not compile.
// Uses the calling thread's one-entry compile cache of this operation.
const char* regexp_find(const char* text, const char* pattern, int flags, size_t* length = nullptr);

// Searches text for the pattern and, on a match, builds the output from the
// template: an absent or empty template gives the whole text; otherwise the
// template is copied with "\0".."\9" replaced by the group texts (a group that
// did not take part gives nothing), "\\" by one backslash, and "\@" by group 1
// alone, dropping the literal text before it (no group 1: no output). A
// backslash before anything else stays as written. None when text is absent,
// nothing matches, the pattern does not compile or "\@" fails. Uses the
// calling thread's one-entry compile cache of this operation.
std::optional<std::string> regexp_substitute(const char* text, const char* pattern, const char* output_template,
		int flags);

// Matches text against a regular expression, newline-sensitive, case-sensitive
// when case_sensitive is non-zero. Without output: SUCCEED when
// regexp_find() finds a match. With output: SUCCEED when regexp_substitute()
// gives an output, which is stored in *output (emptied on FAIL).
int regexp_match_with_output(const char* text, const char* pattern, int case_sensitive,
		const char* output_template, std::string* output);

// Matches text against a pattern:
// - null or empty: matches; the output is the whole text;
// - "@name": every entry of that name must succeed, in list order, each with
//   its own case sensitivity (case_sensitive is not used); no entry of that
//   name fails. The output is that of the last successful EXPR_REGEXP_MATCH
//   entry, or else the whole text;
// - anything else: regexp_match_with_output().
// SUCCEED on a match (with *output set when output is given), FAIL otherwise
// (with *output emptied). A null text never matches.
int match_pattern_ex(const global_regexp_list& list, const char* text, const char* pattern, int case_sensitive,
		const char* output_template, std::string* output);

// A text that a match must contain, compared byte for byte or, with
// fold_case, ignoring ASCII letter case.
struct match_literal
{
	std::string text;
	bool fold_case = false;
};

struct match_literals
{
	std::vector<match_literal> texts;
	// Holding one of the texts (before any NUL byte) is also enough: such a
	// text matches, and its output is the whole text.
	bool decisive = false;
};

// The texts of which every text that match_pattern_ex() accepts for this
// pattern, case_sensitive and output template contains at least one, so
// that a text holding none of them needs no matching. None when no such
// texts can be told (the pattern matches everything, or has no plain text
// that every match needs).
std::optional<match_literals> match_pattern_literals(const global_regexp_list& list, const char* pattern,
		int case_sensitive, const char* output_template);

// match_pattern_ex() without template and output.
int match_pattern(const global_regexp_list& list, const char* text, const char* pattern, int case_sensitive);

// SUCCEED when the expression occurs in the text: case_sensitive 1 compares
// bytes, 0 folds ASCII letter case; any other value never finds anything. An
// empty expression is found in any text.
int string_contains(std::string_view text, std::string_view expression, int case_sensitive);

// SUCCEED when any element of the delimiter-separated expression occurs in the
// text (string_contains()); an empty element is found everywhere. An empty
// expression is not found.
int string_contains_any(std::string_view text, std::string_view expression, int case_sensitive, char delimiter);

// Patterns with back-references can take time that grows as a power of the
// text's length. Each such match gives up once its time limit has passed,
// counts as no match, and leaves regexp_timed_out() true until the calling
// thread's next match. The limit is the one set here (seconds, 3 until set)
// from the start of each match, or the deadline of a regexp_deadline on the
// calling thread while one exists.
void regexp_set_time_limit(int seconds);

// Whether the calling thread's last match gave up at its time limit.
bool regexp_timed_out();

// Gives every match on the calling thread, while it exists, the deadline
// seconds after its creation: an item that matches line after line answers
// in its own time.
class regexp_deadline
{
public:
	explicit regexp_deadline(int seconds);
	~regexp_deadline();
	regexp_deadline(const regexp_deadline&) = delete;
	regexp_deadline& operator=(const regexp_deadline&) = delete;

private:
	std::optional<std::chrono::steady_clock::time_point> outer_;
};

// Compiles the pattern once, outside the caches, to tell whether it is valid:
// SUCCEED, or FAIL with the engine's description of the fault in error
// ("Unmatched ( or \\("). A null pattern is taken as the empty one.
int regexp_check(const char* pattern, int flags, std::string& error);

#endif
