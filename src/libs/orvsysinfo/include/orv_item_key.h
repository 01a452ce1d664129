// Item keys: the grammar of "name[param,...]", the parsed request that metric
// handlers receive, and the rules by which each parameter is cut out and
// unquoted. Included by orvsysinfo.h. None of these routines logs.
#ifndef ORV_ITEM_KEY_H
#define ORV_ITEM_KEY_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A parsed item key. params[i] is parameter i (0-based) after unquoting; a
// parameter at or past param_count() is absent, which handlers tell apart
// from an empty one with orv_item_param().
struct orv_item_request
{
	std::string key;                  // the metric name
	std::vector<std::string> params;  // unquoted parameters

	int param_count() const { return static_cast<int>(params.size()); }
};

// The most parameters a parsed request holds. Every key that fits the
// 2048-byte fields of a check list or a configuration line has fewer (a
// name, "[" and "]" leave at most 2044 bytes, so at most 2045 parameters), so
// no such key notices the bound; a longer key with more parameters, which
// only a passive request can bring, is not parsed rather than costing a
// parameter record per comma.
constexpr int ORV_ITEM_PARAMS_MAX = 2048;

// Outcome of splitting a key into its name and raw parameter text.
enum class orv_key_form
{
	invalid,      // no name, or something other than a bracketed block after it
	name_only,    // a bare name: no parameter block
	with_params,  // a name followed by "[...]"
};

// Letters and digits (ASCII only), '.', '-' and '_'.
bool orv_key_char_allowed(char c);

// Splits text into the metric name and the raw text between the "[" after
// the name and the final "]" of the text (left empty for a bare name). name
// and raw are written only when the key is not invalid.
orv_key_form orv_split_item_key(const char* text, std::string& name, std::string& raw);

// Number of parameters in a raw parameter text (1 or more; the empty text has
// one empty parameter), or 0 when the text is malformed or null.
int orv_count_key_params(const char* raw);

// Copies parameter n (1-based), unquoted, with its NUL into buf of size
// bytes. FAIL (buf unchanged) when size is 0, when the parameter needs more
// than size bytes, when there are fewer than n parameters, or when the text
// is malformed up to and including parameter n. Later parameters are not
// examined.
int orv_copy_key_param(const char* raw, int n, char* buf, size_t size);

// Parameter n (1-based), unquoted, or nothing on the same failures.
std::optional<std::string> orv_dup_key_param(const char* raw, int n);

// Parses a whole item key. FAIL, leaving the request empty, also for a key
// of more than ORV_ITEM_PARAMS_MAX parameters.
int orv_parse_item_request(const char* text, orv_item_request& request);

// Empties the request (name and parameters).
void orv_free_item_request(orv_item_request& request);
// Drops the parameters only; param_count() becomes 0.
void orv_clear_item_params(orv_item_request& request);
// Appends one parameter.
void orv_add_item_param(orv_item_request& request, const char* value);

// Parameter i (0-based), or null when it is absent (i < 0 or i >= count).
const char* orv_item_param(const orv_item_request& request, int i);
// True when parameter i is absent or empty: both ask for the default.
bool orv_item_param_is_default(const orv_item_request& request, int i);

// Moves cursor over one item key: a name and any number of bracketed blocks
// in a row ("name", "name[a]", "name[a][b]"). It may stop before the end of
// the text; the caller checks what follows. On FAIL the cursor rests on the
// offending character (unmoved when the text does not start with a name, on
// the terminating NUL when a block is not closed).
int orv_skip_item_key(const char*& cursor);

#endif
