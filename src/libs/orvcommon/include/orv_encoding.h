// UTF-8 helpers, code pages, conversion to UTF-8, line ends by encoding and
// the conversions at Windows interface boundaries. Included by orvcommon.h.
#ifndef ORV_ENCODING_H
#define ORV_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// SUCCEED when text is valid UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF.
int orv_utf8_valid(std::string_view text);

// Length of the UTF-8 character that starts at text: 1 for a byte below 0x80,
// 2, 3 or 4 by lead byte, 0 for an invalid lead byte.
size_t orv_utf8_unit_len(const char* text);

// Number of characters (bytes that are not continuation bytes).
size_t orv_utf8_count(std::string_view text);

// Number of bytes taken by the first chars characters; stops before a
// character with an invalid lead byte or one cut by the end of the text.
size_t orv_utf8_prefix_bytes(std::string_view text, size_t chars);

// Code-page table: encoding names as used in item parameters, with their
// Windows code-page numbers, in search order. Rows without a name have a null
// name.
struct orv_codepage
{
	unsigned number;
	const char* name;
};

std::span<const orv_codepage> orv_codepage_table();

// Finds the code page of an encoding name: an empty name is 0 (the system's
// ANSI code page); otherwise the first row whose name equals the text, then
// the first whose number in decimal does, then the first whose "cp" and
// number does, and last the Unicode names that only the line-end rules list
// (UTF-16LE, UTF16, UNICODE, UCS-2, ... as 1200; UTF-16BE, UNICODEBIG,
// UCS-2BE, ... as 1201; UTF-32LE, UTF32, UTF32LE as 12000; UTF32BE as 12001),
// all case-sensitive. FAIL when nothing matches.
int orv_codepage_lookup(std::string_view encoding, unsigned* codepage);

// Converts bytes in a named encoding to UTF-8. An empty or unknown name, or a
// code page that this system cannot convert, passes the bytes unchanged.
// For the UTF-8, UTF-16 and UTF-32 code pages a byte-order mark at the start
// is dropped, and for UTF-16 and UTF-32 it decides the byte order.
std::string convert_to_utf8(const char* bytes, size_t size, std::string_view encoding);

// Carriage return and line feed bytes and the width of one character unit of
// an encoding (names compared without regard to case).
struct orv_line_end
{
	std::string_view cr;
	std::string_view lf;
	size_t unit;
};

orv_line_end orv_line_end_bytes(std::string_view encoding);

#ifdef _WIN32
// Conversions at Windows interface boundaries (UTF-16 there, UTF-8 inside).
std::wstring orv_utf8_to_wide(std::string_view text);
std::wstring orv_ansi_to_wide(std::string_view text);
std::wstring orv_oem_to_wide(std::string_view text);
std::string orv_wide_to_utf8(std::wstring_view text);
#endif

#endif
