// Navigation in a validated text: containers, their elements and the pairs
// of objects. No tree is built: a lookup walks the container from its start,
// except that each thread remembers the last small container it opened or
// searched, as a copy of its bytes with where its pairs are. Every use of
// that memory first compares the copy with the text, so a text that changed
// in between is walked again and never answered from the copy.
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

// The thread's memory of one container of up to memo_size bytes.
constexpr size_t memo_size = 4096;
constexpr size_t memo_pair_count = 64;

struct memo_pair
{
	uint32_t name;    // offset of the name's raw bytes from the container's start
	uint32_t length;  // of the raw name
	uint32_t value;   // offset of the value
	bool escaped;
};

struct span_memo
{
	const char* start = nullptr;
	size_t length = 0;           // bytes from start to the closing bracket inclusive
	bool closing_known = false;  // start is a bracket and the last byte its closing one
	bool pairs_known = false;
	bool pairs_usable = false;   // the pairs all fit and lie inside the container
	size_t pair_count = 0;
	memo_pair pairs[memo_pair_count] = {};
	char bytes[memo_size] = {};
};

thread_local span_memo memo;

// Whether the memory is of these length bytes at start, unchanged. The caller
// makes sure that all of them belong to its text.
bool memo_holds(const char* start, size_t length)
{
	return memo.start == start && memo.length == length && 0 == memcmp(memo.bytes, start, length);
}

void memo_store(const char* start, size_t length, bool closing_known)
{
	if (memo_holds(start, length))
	{
		memo.closing_known = memo.closing_known || closing_known;
		return;
	}
	memcpy(memo.bytes, start, length);
	memo.start = start;
	memo.length = length;
	memo.closing_known = closing_known;
	memo.pairs_known = false;
}

// Makes the memory hold the pairs of span, when it is small enough; false
// when they have to be walked in the text.
bool memo_pairs_of(const orv_json_span& span)
{
	if (span.end < span.start || static_cast<size_t>(span.end - span.start) >= memo_size)
		return false;

	memo_store(span.start, static_cast<size_t>(span.end - span.start) + 1, false);
	if (memo.pairs_known)
		return memo.pairs_usable;

	memo.pairs_known = true;
	memo.pairs_usable = true;
	memo.pair_count = 0;
	walk_pairs(span, [&span](const pair_name& name, const char* value) {
		if (memo_pair_count == memo.pair_count || value > span.end)
		{
			memo.pairs_usable = false;
			return true;
		}
		memo.pairs[memo.pair_count++] = {static_cast<uint32_t>(name.raw - span.start),
				static_cast<uint32_t>(name.length), static_cast<uint32_t>(value - span.start), name.escaped};
		return false;
	});
	return memo.pairs_usable;
}
}  // namespace

int orv_json_open_span(const char* pos, orv_json_span& span)
{
	if (const char* end = find_closing(pos); nullptr != end)
	{
		span.start = pos;
		span.end = end;
		if (static_cast<size_t>(end - pos) < memo_size)
			memo_store(pos, static_cast<size_t>(end - pos) + 1, true);
		return SUCCEED;
	}

	json_set_error("Can't open JSON object or array \"%.64s\"", pos);
	return FAIL;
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
	const char* p = pos;

	// A remembered container at pos is stepped over at once: the scan would
	// come out of it at its closing bracket with the depth back at zero.
	if (memo.closing_known && memo.start == pos && pos <= span.end &&
			memo.length <= static_cast<size_t>(span.end - pos) + 1 && 0 == memcmp(memo.bytes, pos, memo.length))
	{
		p = pos + memo.length;
	}

	// The scan goes up to end inclusive; a string that runs past it ends the
	// walk like the end of the text.
	for (;; p++)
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

	if (memo_pairs_of(span))
	{
		for (size_t i = 0; i < memo.pair_count; i++)
		{
			const memo_pair& pair = memo.pairs[i];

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

	json_set_error("Can't find pair with name \"%s\"", name);
	return nullptr;
}

int orv_json_span_by_name(const orv_json_span& span, const char* name, orv_json_span& out)
{
	const char* value = orv_json_find_pair(span, name);

	if (nullptr == value)
		return FAIL;
	return orv_json_open_span(value, out);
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
