// Navigation in a validated text: containers, their elements and the pairs
// of objects. No tree is built: a lookup walks the container from its start.
// A span that carries its text's index jumps over each nested container at
// once; one without scans it for the closing bracket.
#include <cstdint>
#include <cstring>

#include "json_internal.h"
#include "orvjson.h"

namespace
{
// Outside strings only these bytes matter to a scan: the quote, the brackets,
// the comma and the text's NUL.
constexpr json_byte_set structural = [] {
	json_byte_set set{};

	for (const char c : {'\0', '"', '{', '[', '}', ']', ','})
		set.has[static_cast<unsigned char>(c)] = true;
	return set;
}();

// Whether the quote at quote, inside a string whose content starts at body,
// is escaped: a backslash hides the byte after it, so an odd number of
// backslashes right before the quote hides it.
bool escaped_quote(const char* body, const char* quote)
{
	const char* q = quote;

	while (q > body && '\\' == q[-1])
		q--;
	return 0 != (quote - q) % 2;
}

// Moves p from just inside a string to its closing quote, which must lie at
// or before last: nullptr when it does not, or when the text ends first.
const char* skip_string_body(const char* p, const char* last)
{
	for (const char* body = p;; p++)
	{
		p = json_find_quote_in(p, last);
		if (p > last || '\0' == *p)
			return nullptr;
		if (!escaped_quote(body, p))
			return p;
	}
}

// The scan for the bracket that closes the one at pos, over [pos, last],
// which must hold no NUL. Sets out_of_range when the answer lies after last.
const char* find_closing_in(const char* pos, const char* last, bool& out_of_range)
{
	int depth = 0;

	out_of_range = false;
	for (const char* p = pos;; p++)
	{
		p = json_find_byte(p, structural);
		if (p > last)
		{
			out_of_range = true;
			return nullptr;
		}
		switch (*p)
		{
			case '"':
				if (nullptr == (p = skip_string_body(p + 1, last)))
				{
					out_of_range = true;
					return nullptr;
				}
				break;
			case '{':
			case '[':
				depth++;
				break;
			case '}':
			case ']':
				if (0 == --depth)
					return ('{' == *pos) == ('}' == *p) ? p : nullptr;
				break;
		}
	}
}

// The bracket that closes the one at pos, or nullptr when pos is no opening
// bracket, the text ends first, or the bracket that brings the depth back to
// zero is of the other kind. The scan first looks within a window that
// suits one element, and measures the rest of the text only when it must.
const char* find_closing(const char* pos)
{
	if ('{' != *pos && '[' != *pos)
		return nullptr;

	constexpr size_t window = 1024;
	size_t available = strnlen(pos, window);
	bool out_of_range;
	const char* end = find_closing_in(pos, pos + available - 1, out_of_range);

	if (!out_of_range || available < window)
		return end;

	available += strlen(pos + available);
	return find_closing_in(pos, pos + available - 1, out_of_range);
}

// The name of a pair as it stands in the text: its raw bytes between the
// quotes, and whether they hold escapes (then the decoded text counts).
struct pair_name
{
	const char* raw;
	size_t length;
	bool escaped;
};

// Reads the name at p (its quote) and moves p past it. false when the name
// is malformed or does not fit the name buffer, which ends a search.
bool read_name(const char*& p, pair_name& name)
{
	// A name that is plain bytes up to its closing quote needs no decoding.
	if (const char* stop = json_find_byte(p + 1, json_string_stops); '"' == *stop)
	{
		name = {p + 1, static_cast<size_t>(stop - (p + 1)), false};
		p = stop + 1;
		return name.length < ORV_JSON_NAME_SIZE;
	}

	const json_scan scan = json_scan_string(p);

	if (nullptr == scan.end)
		return false;

	name = {p + 1, static_cast<size_t>(scan.end - 1 - (p + 1)), true};

	char decoded[ORV_JSON_NAME_SIZE];

	if (nullptr == json_decode_string(p, decoded, sizeof(decoded)))
		return false;
	p = scan.end;
	return true;
}

bool name_equals(const pair_name& name, const char* wanted, size_t wanted_length)
{
	if (!name.escaped)
		return name.length == wanted_length && 0 == memcmp(name.raw, wanted, wanted_length);

	char decoded[ORV_JSON_NAME_SIZE];

	return nullptr != json_decode_string(name.raw - 1, decoded, sizeof(decoded)) && 0 == strcmp(decoded, wanted);
}

// Steps through the pairs of an object span in order and hands each name
// and value position to on_pair until it returns true; returns that value
// position, or nullptr when the pairs end first. Each step: the next element
// must be a name, then a colon, then the value.
template <class handler>
const char* walk_pairs(const orv_json_span& span, handler on_pair)
{
	for (const char* p = orv_json_next_element(span, nullptr); nullptr != p && '"' == *p;
			p = orv_json_next_element(span, p))
	{
		pair_name name;

		if (!read_name(p, name))
			break;

		p = json_skip_space(p);
		if (p >= span.end || ':' != *p)
			break;
		p = json_skip_space(p + 1);

		if (on_pair(name, p))
			return p;
	}
	return nullptr;
}

// The pairs of the object looked up last in this thread, found by one walk,
// so that looking up its other names compares names only. It is known by the
// serial of its text's index and its place in that text: while a span with
// that index is used, the index and its text are alive and unchanged, so the
// pairs are those a walk would find now.
constexpr size_t cached_pair_limit = 64;

struct cached_pair
{
	uint32_t name;    // offset of the raw name from the object's start
	uint32_t length;  // of the raw name
	uint32_t value;   // offset of the value from the object's start
	bool escaped;
};

struct pair_cache
{
	uint64_t serial = 0;  // 0: holds nothing
	const char* start = nullptr;
	const char* end = nullptr;
	bool usable = false;  // false: too many pairs, they are walked each time
	size_t count = 0;
	cached_pair pairs[cached_pair_limit];
};

thread_local pair_cache cache;

// The cache filled with the pairs of span; nullptr when the span has no
// index or too many pairs.
const pair_cache* pairs_of(const orv_json_span& span)
{
	const orv_json_index* index = span.index.get();

	if (nullptr == index || span.start < index->text || span.end < span.start ||
			static_cast<size_t>(span.end - index->text) >= index->length)
	{
		return nullptr;
	}

	pair_cache& c = cache;

	if (c.serial != index->serial || c.start != span.start || c.end != span.end)
	{
		c.serial = index->serial;
		c.start = span.start;
		c.end = span.end;
		c.usable = true;
		c.count = 0;
		// The walk stops where a lookup's walk would stop: after the last
		// pair, or at a malformed one.
		walk_pairs(span, [&span, &c](const pair_name& name, const char* value) {
			if (cached_pair_limit == c.count)
			{
				c.usable = false;
				return true;
			}
			c.pairs[c.count++] = {static_cast<uint32_t>(name.raw - span.start), static_cast<uint32_t>(name.length),
					static_cast<uint32_t>(value - span.start), name.escaped};
			return false;
		});
	}
	return c.usable ? &c : nullptr;
}
}  // namespace

int orv_json_open_span(const char* pos, orv_json_span& span)
{
	if (const char* end = find_closing(pos); nullptr != end)
	{
		span.start = pos;
		span.end = end;
		span.index.reset();
		return SUCCEED;
	}

	json_set_error("Can't open JSON object or array \"%.64s\"", pos);
	return FAIL;
}

int orv_json_open_span(const orv_json_span& within, const char* pos, orv_json_span& span)
{
	if (nullptr == within.index)
		return orv_json_open_span(pos, span);

	const char* end = json_index_closing(*within.index, pos);

	// Not a container of the indexed text (e.g. a bracket inside a string):
	// scanned as without an index.
	if (nullptr == end)
		return orv_json_open_span(pos, span);

	span.start = pos;
	span.end = end;
	// A span reused in a loop keeps the same index without touching its count.
	if (span.index != within.index)
		span.index = within.index;
	return SUCCEED;
}

const char* orv_json_next_element(const orv_json_span& span, const char* pos)
{
	if (nullptr == pos)
	{
		// A container that holds only whitespace has no element either.
		const char* first = json_skip_space(span.start + 1);

		return first < span.end ? first : nullptr;
	}

	int depth = 0;
	const orv_json_index* index = span.index.get();

	// The scan goes up to end inclusive; a string that runs past it ends the
	// walk like the end of the text.
	for (const char* p = pos;; p++)
	{
		p = json_find_byte(p, structural);
		if (p > span.end)
			return nullptr;
		switch (*p)
		{
			case '\0':
				return nullptr;
			case '"':
				if (nullptr == (p = skip_string_body(p + 1, span.end)))
					return nullptr;
				break;
			case '{':
			case '[':
				// A container the index knows is stepped over at once: the
				// scan would leave it at its closing bracket, at this depth.
				if (const char* closing = nullptr != index ? json_index_closing(*index, p) : nullptr;
						nullptr != closing)
				{
					p = closing;
					break;
				}
				depth++;
				break;
			case '}':
			case ']':
				if (0 == depth)
					return nullptr;
				depth--;
				break;
			case ',':
				if (0 == depth)
				{
					const char* next = json_skip_space(p + 1);

					return next < span.end ? next : nullptr;
				}
				break;
		}
	}
}

const char* orv_json_find_pair(const orv_json_span& span, const char* name)
{
	const size_t name_length = strlen(name);

	if (const pair_cache* c = pairs_of(span); nullptr != c)
	{
		for (size_t i = 0; i < c->count; i++)
		{
			const cached_pair& pair = c->pairs[i];

			if (name_equals({span.start + pair.name, pair.length, pair.escaped}, name, name_length))
				return span.start + pair.value;
		}
	}
	else if (const char* value = walk_pairs(span,
				[name, name_length](const pair_name& pair, const char*) {
					return name_equals(pair, name, name_length);
				});
			nullptr != value)
	{
		return value;
	}

	// Composed without a format: a walk over a list may look up many names
	// that are absent.
	json_set_error_parts({"Can't find pair with name \"", name, "\""});
	return nullptr;
}

int orv_json_span_by_name(const orv_json_span& span, const char* name, orv_json_span& out)
{
	const char* value = orv_json_find_pair(span, name);

	if (nullptr == value)
		return FAIL;
	return orv_json_open_span(span, value, out);
}

orv_json_type orv_json_value_type(const char* pos)
{
	switch (*pos)
	{
		case '"':
			return orv_json_type::string;
		case '-':
		case '0': case '1': case '2': case '3': case '4':
		case '5': case '6': case '7': case '8': case '9':
			return orv_json_type::number;
		case '[':
			return orv_json_type::array;
		case '{':
			return orv_json_type::object;
		case 'n':
			// Compared letter by letter: a shorter text stops at its NUL.
			if ('u' == pos[1] && 'l' == pos[2] && 'l' == pos[3])
				return orv_json_type::null;
			break;
	}

	json_set_error("Invalid type of JSON value \"%.64s\"", pos);
	return orv_json_type::unknown;
}
