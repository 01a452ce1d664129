// Pieces shared by the parser files of the library: the error text and the
// scanners of single values.
#ifndef ORVJSON_JSON_INTERNAL_H
#define ORVJSON_JSON_INTERNAL_H

#include <cstddef>

#include "orvcommon.h"

// Replaces the calling thread's error text, cut to its 254 characters.
void json_set_error(const char* fmt, ...) ORV_PRINTF(1, 2);
// Sets "<message> at: '<rest of the text from at>'", cut like any error text.
// Only the part of the rest that can show is read.
void json_set_error_at(const char* message, const char* at);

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

#endif
