// Private interface between the portable matching code and the engine
// wrapper. Free of engine types, so tests and fuzzers may use it too.
#ifndef ORV_REGEXP_INTERNAL_H
#define ORV_REGEXP_INTERNAL_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Byte offsets of one group of a match; both -1 when the group did not take
// part in the match.
struct regexp_group
{
	std::ptrdiff_t start;
	std::ptrdiff_t end;
};

// The whole match and groups 1 to 9.
constexpr int REGEXP_GROUPS = 10;

// Internal compile flag: positions of groups are not needed.
constexpr int REGEXP_FLAG_NOSUB = 8;

// Each operation that compiles has its own one-entry cache per thread.
enum class regexp_cache
{
	find,
	substitute
};

// Compiles the pattern through the calling thread's cache of that kind (the
// cached expression is reused when pattern and flags are the same) and
// executes it on text with count group slots (0 to REGEXP_GROUPS) and no
// execution flags. SUCCEED on a match, with groups filled; FAIL when nothing
// matches or the pattern does not compile (the cache is then left empty).
int regexp_execute(regexp_cache cache, const char* text, const char* pattern, int flags, regexp_group* groups,
		int count);

// Compiles and executes with the engine alone, without the caches, the
// bounds and the matcher for back-references: the reference that tests and
// fuzzers compare the product's matching with.
int regexp_engine_execute(const char* text, const char* pattern, int flags, regexp_group* groups, int count);

// Number of compilations the calling thread has made through the caches.
unsigned long regexp_compilations();

// The output of a match: the template with its group references replaced
// (groups holds REGEXP_GROUPS entries). An empty template gives the whole
// text. None when "\@" meets a missing group 1.
std::optional<std::string> regexp_apply_template(std::string_view text, std::string_view output_template,
		const regexp_group* groups);

// Texts of which every match of the pattern contains at least one, found
// without the engine: per top-level branch the longest run of plain
// characters outside groups and brackets that nothing quantifies, or else
// all alternatives of its first unquantified group of plain alternatives.
// Empty when no such text can be told (a branch without one, the basic
// syntax, a case-blind match, or a construct this reading does not follow).
std::vector<std::string> regexp_required_literals(const char* pattern, int flags);

// Bounds on the work of compiling one pattern, past which it is refused
// before the engine sees it: tree nodes once every repetition is expanded
// into its copies, and the squared lengths of chains of nested optional
// copies that ranges such as "x{1,1000}" make, and the work on empty paths
// that copies of a part that can match the empty string make: a product of
// the cube of the copies of each repetition over such a part, so eight
// stacked "+" over "a?" (a few milliseconds) stay inside and nine do not.
constexpr unsigned long long REGEXP_MAX_NODES = 100000;
constexpr unsigned long long REGEXP_MAX_CHAIN_WORK = 4000000;
constexpr unsigned long long REGEXP_MAX_EMPTY_PATH_WORK = 1ULL << 24;

// Whether compiling the pattern stays within the bounds.
bool regexp_within_bound(const char* pattern, int flags);

// A pattern with back-references, compiled for the matcher that can be
// stopped (the engine's time on such patterns grows as a power of the text's
// length, and it cannot be stopped).
struct backref_program;
struct backref_program_deleter
{
	void operator()(backref_program* program) const;
};
using backref_program_ptr = std::unique_ptr<backref_program, backref_program_deleter>;

enum class backref_compile
{
	none,        // no back-reference: the engine matches the pattern
	compiled,    // program holds it
	unsupported  // a back-reference with a construct the matcher does not follow
};

// Compiles a pattern of the extended syntax that the engine has accepted.
// The basic syntax is left to the engine.
backref_compile backref_prepare(const char* pattern, int flags, backref_program_ptr& program);

enum class backref_outcome
{
	match,
	no_match,
	stopped  // the deadline passed, or the match needed more memory than allowed
};

// Matches as the engine does: the first starting position that matches, the
// longest match from there, and the groups of the first way to it (count
// slots; with none, any match will do).
backref_outcome backref_execute(const backref_program& program, const char* text, regexp_group* groups, int count,
		std::chrono::steady_clock::time_point deadline);

#endif
