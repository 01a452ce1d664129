// Small text utilities. Included by orvcommon.h.
#ifndef ORV_TEXT_H
#define ORV_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// Removes from the right every character that belongs to set; returns how
// many were removed.
size_t orv_strip_right(std::string& text, std::string_view set);
size_t orv_strip_right(char* text, std::string_view set);

// Removes from the left every character that belongs to set.
void orv_strip_left(std::string& text, std::string_view set);
void orv_strip_left(char* text, std::string_view set);

// Removes spaces and tabs before and after every delimiter and at both ends of
// a delimiter-separated list.
void orv_tidy_list(std::string& list, char delimiter);

// SUCCEED when value equals one whole item of a delimiter-separated list.
int orv_list_contains(std::string_view list, std::string_view value, char delimiter);

// Case-insensitive (ASCII) substring search: the position of the first match,
// or npos. An empty needle finds the haystack itself (position 0); otherwise
// an empty haystack finds nothing.
size_t orv_find_nocase(std::string_view haystack, std::string_view needle);

// Case-insensitive (ASCII) comparison of at most n bytes, like strncasecmp:
// the end of a view compares like a NUL byte.
int orv_compare_nocase_n(std::string_view a, std::string_view b, size_t n);

// Converts ASCII letters to upper case in place.
void orv_to_upper(std::string& text);
void orv_to_upper(char* text);

// In a decimal number text without 'e' or 'E', removes trailing '0'
// characters after the point, and then the point itself when nothing follows.
void orv_drop_trailing_zeros(std::string& number);

#endif
