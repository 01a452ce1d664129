// Compact JSON: a writer that keeps its text complete and balanced after
// every step, and a strict validating parser with navigation operations that
// walk a validated text in place (no tree, no copy of the text).
//
// Every failing operation leaves a message in the calling thread's error
// text (orv_json_last_error); the few exceptions are noted below.
#ifndef ORVJSON_H
#define ORVJSON_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Size of the built-in area of a writer: a text of up to this many bytes,
// its NUL included, is built without any heap allocation.
constexpr size_t ORV_JSON_STAT_BUF_LEN = 4096;

// Size of the per-thread error text, its NUL included.
constexpr size_t ORV_JSON_ERROR_SIZE = 255;

// Names of object pairs are decoded into a buffer of this size when looked up.
constexpr size_t ORV_JSON_NAME_SIZE = 2048;

// Whether the innermost open container of a writer already holds an element.
enum class orv_json_status
{
	empty,
	comma
};

// How orv_json_put_value writes a present value: quoted and escaped (text) or
// as given (number; the caller supplies valid digits).
enum class orv_json_kind
{
	text,
	number
};

// Value types as told by orv_json_value_type. "true" and "false" have no type
// of their own: they are unknown.
enum class orv_json_type
{
	unknown,
	string,
	number,
	array,
	object,
	null
};

// One text being built. Owned by the caller, usually on the stack; it points
// into itself, so it can be neither copied nor moved. The text is read
// directly: buffer (NUL-terminated) and size (length without the NUL).
struct orv_json_writer
{
	char* buffer = nullptr;          // the built-in area below or a heap block
	char builtin[ORV_JSON_STAT_BUF_LEN];
	size_t allocated = 0;            // capacity of buffer in bytes
	size_t offset = 0;               // where the next element goes: before the innermost closing bracket
	size_t size = 0;                 // length of the text without the NUL
	orv_json_status status = orv_json_status::empty;
	int level = 0;                   // open containers; 1 is the top-level object

	orv_json_writer() = default;
	orv_json_writer(const orv_json_writer&) = delete;
	orv_json_writer& operator=(const orv_json_writer&) = delete;
	~orv_json_writer();
};

// Starts the text "{}" with the top-level object open (level 1). All callers
// pass ORV_JSON_STAT_BUF_LEN as the initial size.
void orv_json_writer_init(orv_json_writer& j, size_t initial_size);
// Empties the writer back to "{}" (level 1) and keeps its buffer.
void orv_json_writer_reset(orv_json_writer& j);
// Releases a heap buffer. The destructor does the same; calling both is fine.
void orv_json_writer_free(orv_json_writer& j);

// Adds an object or array (named, or unnamed with name nullptr) inside the
// innermost open container and opens it.
void orv_json_put_object(orv_json_writer& j, const char* name);
void orv_json_put_array(orv_json_writer& j, const char* name);
// Adds one value (named, or unnamed with name nullptr). A value of nullptr is
// written as the bare literal null whatever the kind.
void orv_json_put_value(orv_json_writer& j, const char* name, const char* value, orv_json_kind kind);
// One pair of a text object written in one step (orv_json_put_text_object).
struct orv_json_text_pair
{
	const char* name;
	const char* value;  // nullptr is written as null
	// The most bytes of value written: a view into a longer text. The value
	// ends at its first NUL in any case.
	size_t value_length = SIZE_MAX;
};

// Adds an object (named, or unnamed with name nullptr) holding the pairs in
// order, and leaves it closed: the same text as orv_json_put_object, one
// orv_json_put_value of kind text per pair and orv_json_close_level, made in
// one step for writers that add many small objects.
void orv_json_put_text_object(orv_json_writer& j, const char* name, std::span<const orv_json_text_pair> pairs);
// Adds an unsigned 64-bit value as plain decimal digits.
void orv_json_put_uint64(orv_json_writer& j, const char* name, uint64_t value);
// Leaves the innermost open container. FAIL with "cannot close top level
// object" (and no change) when only the top-level object is open.
int orv_json_close_level(orv_json_writer& j);

// Where each container of a parsed text ends, learnt while the text was
// validated (defined inside the library).
struct orv_json_index;

// A view of one object or array inside a NUL-terminated text that the caller
// owns and keeps alive, unchanged, while the span or a copy of it is used:
// start is the opening bracket, end its closing one. Spans given by
// orv_json_parse_text, and those opened from them, share the index of the
// text, so that their lookups jump over nested containers at once instead of
// scanning for their closing brackets. A span made by hand, or without an
// index, gives the same results by scanning.
struct orv_json_span
{
	const char* start = nullptr;
	const char* end = nullptr;
	std::shared_ptr<const orv_json_index> index;

	orv_json_span() = default;
	// A span made by hand, without an index.
	orv_json_span(const char* start_, const char* end_) : start(start_), end(end_) {}
};

// Validates text as one JSON object with optional surrounding whitespace.
// Returns the length of the object counted from text (leading whitespace
// included, trailing whitespace not), or 0 with the error text set.
size_t orv_json_check_syntax(const char* text);
// Validates text and gives the span of its top-level object. An empty or
// all-whitespace text fails without touching the error text.
int orv_json_parse_text(const char* text, orv_json_span& span);
// Gives the span of the object or array whose opening bracket is at pos. The
// span has no index.
int orv_json_open_span(const char* pos, orv_json_span& span);
// The same for a container inside within (an element or a pair's value, as
// orv_json_next_element and orv_json_find_pair give them): the span shares
// within's index, and its closing bracket is looked up there.
int orv_json_open_span(const orv_json_span& within, const char* pos, orv_json_span& span);
// Finds the pair with this name in an object span and opens its value.
int orv_json_span_by_name(const orv_json_span& span, const char* name, orv_json_span& out);
// The first element of the span (pos nullptr) or the element after the one at
// pos; nullptr at the end. A container holding only whitespace is empty.
const char* orv_json_next_element(const orv_json_span& span, const char* pos);
// The position of the value of the first pair with this name (byte-exact
// comparison), or nullptr.
const char* orv_json_find_pair(const orv_json_span& span, const char* name);
// The type of the value at pos; unknown also sets the error text.
orv_json_type orv_json_value_type(const char* pos);
// Copies the string, number or null at pos into buf (size bytes including the
// NUL) and returns the position after the value, or nullptr. Strings are
// unescaped into UTF-8; null gives the empty text and *is_null = 1 (is_null
// may be nullptr). A value that does not fit fails without an error text.
const char* orv_json_copy_scalar(const char* pos, char* buf, size_t size, int* is_null);
// Finds the pair with this name and copies its scalar value into buf.
int orv_json_get_value(const orv_json_span& span, const char* name, char* buf, size_t size);

// The calling thread's last error text.
const char* orv_json_last_error();

#endif
