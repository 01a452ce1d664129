// Pieces shared by the parser files of the library: the error text and the
// scanners of single values.
#ifndef ORVJSON_JSON_INTERNAL_H
#define ORVJSON_JSON_INTERNAL_H

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvcommon.h"

// Replaces the calling thread's error text, cut to its 254 characters.
void json_set_error(const char* fmt, ...) ORV_PRINTF(1, 2);
// Sets "<message> at: '<rest of the text from at>'", cut like any error text.
// Only the part of the rest that can show is read.
void json_set_error_at(const char* message, const char* at);
// Sets the parts one after the other as the error text, cut like any.
void json_set_error_parts(std::initializer_list<const char*> parts);

inline bool json_is_space(char c)
{
	return ' ' == c || '\t' == c || '\r' == c || '\n' == c;
}

inline bool json_is_digit(char c)
{
	return c >= '0' && c <= '9';
}

inline const char* json_skip_space(const char* p)
{
	while (json_is_space(*p))
		p++;
	return p;
}

// A set of bytes as a table, for the scanners' inner loops.
struct json_byte_set
{
	bool has[256];
};

// The bytes that end a run of plain string content: the quote, the
// backslash and every control byte, the NUL among them.
inline constexpr json_byte_set json_string_stops = [] {
	json_byte_set set{};

	for (int c = 0; c < 0x20; c++)
		set.has[c] = true;
	set.has['"'] = true;
	set.has['\\'] = true;
	return set;
}();

// The first byte at or after p that is in stops. The set must hold the NUL,
// so that the scan ends with the text at the latest; no byte after the one
// returned is read.
inline const char* json_find_byte(const char* p, const json_byte_set& stops)
{
	const unsigned char* u = reinterpret_cast<const unsigned char*>(p);

	for (;; u += 4)
	{
		if (stops.has[u[0]])
			return reinterpret_cast<const char*>(u);
		if (stops.has[u[1]])
			return reinterpret_cast<const char*>(u + 1);
		if (stops.has[u[2]])
			return reinterpret_cast<const char*>(u + 2);
		if (stops.has[u[3]])
			return reinterpret_cast<const char*>(u + 3);
	}
}

// The first quote or NUL in [p, last], or last + 1 when there is none.
// Sixteen or eight bytes are tested at a time while they all lie within the
// range, so nothing past last is read.
inline const char* json_find_quote_in(const char* p, const char* last)
{
#if defined(__SSE2__)
	const __m128i quote = _mm_set1_epi8('"');
	const __m128i nul = _mm_setzero_si128();

	for (; last - p >= 15; p += 16)
	{
		const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
		const int marks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, nul)));

		if (0 != marks)
			return p + std::countr_zero(static_cast<unsigned>(marks));
	}
#endif
	if constexpr (std::endian::little == std::endian::native)
	{
		constexpr uint64_t ones = 0x0101010101010101u;
		constexpr uint64_t highs = 0x8080808080808080u;

		for (; last - p >= 7; p += 8)
		{
			uint64_t word;

			memcpy(&word, p, sizeof(word));

			const uint64_t quotes = word ^ (ones * '"');
			// A byte's high bit is set for a zero byte; borrows can only
			// mark bytes after a true one, so the lowest mark is exact.
			const uint64_t marks = ((quotes - ones) & ~quotes & highs) | ((word - ones) & ~word & highs);

			if (0 != marks)
				return p + std::countr_zero(marks) / 8;
		}
	}
	for (; p <= last; p++)
	{
		if ('"' == *p || '\0' == *p)
			return p;
	}
	return p;
}

// Outcome of scanning one value: end is just past it, or nullptr when the
// value is malformed, with the message and where it applies (at nullptr for
// the messages that carry no position).
struct json_scan
{
	const char* end;
	const char* message;
	const char* at;
};

// Scanners of a string (p at its opening quote) and of a number (p at its
// '-' or first digit). They stop at the text's NUL and never read past it.
json_scan json_scan_string(const char* p);
json_scan json_scan_number(const char* p);

// Decodes the validated string at p (its opening quote) into buf of size
// bytes. Returns the position after the closing quote, or nullptr when the
// string is malformed or its decoded bytes and NUL do not fit; never touches
// the error text.
const char* json_decode_string(const char* p, char* buf, size_t size);

// Where each container of a validated text ends. Offsets are counted from
// the top-level opening brace; a text whose object is 4 GiB or longer gets no
// index.
struct orv_json_index
{
	struct container
	{
		uint32_t start;  // the opening bracket
		uint32_t end;    // its closing bracket
	};

	const char* text = nullptr;         // the top-level '{'
	size_t length = 0;                  // from text to the top-level '}' inclusive
	uint64_t serial = 0;                // never the same for two indexes of one process
	// in the order of their opening brackets, the top level first; kept in
	// blocks, so that growing it never holds two copies at once
	std::deque<container> containers;
	// The entry found last: the next lookup tries it and the one after it
	// first. Only a guess, always checked against the entries.
	mutable std::atomic<size_t> hint{0};
};

// The closing bracket of the container whose opening bracket is at pos, or
// nullptr when the index knows no container starting there (pos outside its
// text, or not at an opening bracket of the text's structure, e.g. inside a
// string).
const char* json_index_closing(const orv_json_index& index, const char* pos);

// Containers nested deeper than this are not indexed: the text goes without an
// index, and its lookups scan. Real texts nest a few levels; a text of nothing
// but brackets would otherwise make an index many times its own size.
constexpr size_t JSON_INDEX_MAX_DEPTH = 64;

// Validates like orv_json_check_syntax (same result, same error text) and,
// when index is given, records every container into its entries (none at
// all when the text nests deeper than JSON_INDEX_MAX_DEPTH).
size_t json_check_syntax(const char* text, orv_json_index* index);

#endif
