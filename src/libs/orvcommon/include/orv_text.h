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

// One needle looked for in many texts, with what the search needs made
// once: the position of the first occurrence, or npos. With fold_case ASCII
// letters compare ignoring case. An empty needle is found at position 0.
class orv_text_finder
{
public:
	orv_text_finder(std::string_view needle, bool fold_case);

	size_t find(std::string_view haystack) const;

private:
	bool matches_at(const unsigned char* text) const;

	std::string needle_;  // folded
	unsigned char fold_[256];
	// The needle's first and last bytes, and the bit that folds each (the
	// case bit of a letter, else none).
	unsigned char first_ = 0, last_ = 0, first_case_ = 0, last_case_ = 0;
};

// How many bytes of text are byte.
size_t orv_count_byte(std::string_view text, char byte);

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
