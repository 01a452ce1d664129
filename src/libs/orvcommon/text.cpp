// Small text utilities on std::string and NUL-terminated buffers.
#include "orvcommon.h"

#include <cstring>

namespace
{
// Trims, searches and compares byte strings, in place where the text is changed. The list
// functions walk a view from one delimiter to the next, and tidying trims each item with the
// blanks below. Case handling goes through lower and upper, which change ASCII letters only, so
// the bytes of multi-byte UTF-8 characters pass unchanged.
constexpr std::string_view blanks = " \t";

char lower(char c)
{
	return ('A' <= c && 'Z' >= c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
	return ('a' <= c && 'z' >= c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trim(std::string_view text, std::string_view set)
{
	size_t first = text.find_first_not_of(set);

	if (std::string_view::npos == first)
		return {};

	// The return above covers text made only of set characters, so the last position exists here:
	// " ab " gives first 1 and last 2, hence two bytes.
	return text.substr(first, text.find_last_not_of(set) - first + 1);
}
}  // namespace

size_t orv_strip_right(std::string& text, std::string_view set)
{
	size_t keep = text.find_last_not_of(set);
	size_t new_size = std::string::npos == keep ? 0 : keep + 1;
	size_t removed = text.size() - new_size;

	text.resize(new_size);

	return removed;
}

size_t orv_strip_right(char* text, std::string_view set)
{
	size_t size = std::strlen(text), new_size = size;

	while (0 < new_size && std::string_view::npos != set.find(text[new_size - 1]))
		new_size--;

	text[new_size] = '\0';

	return size - new_size;
}

void orv_strip_left(std::string& text, std::string_view set)
{
	size_t first = text.find_first_not_of(set);

	text.erase(0, std::string::npos == first ? text.size() : first);
}

void orv_strip_left(char* text, std::string_view set)
{
	size_t size = std::strlen(text), skip = 0;

	while (skip < size && std::string_view::npos != set.find(text[skip]))
		skip++;

	// The ranges overlap, which memmove allows; the extra byte is the terminating NUL.
	std::memmove(text, text + skip, size - skip + 1);
}

void orv_tidy_list(std::string& list, char delimiter)
{
	// The result is built apart from list, because rest is a view into it.
	std::string tidy;
	std::string_view rest = list;

	tidy.reserve(list.size());

	for (;;)
	{
		size_t end = rest.find(delimiter);

		// Without a further delimiter end is npos and the whole remainder is taken. Empty items
		// stay: " a , ,b " becomes "a,,b".
		tidy.append(trim(rest.substr(0, end), blanks));

		if (std::string_view::npos == end)
			break;

		tidy.push_back(delimiter);
		rest.remove_prefix(end + 1);
	}

	list = std::move(tidy);
}

int orv_list_contains(std::string_view list, std::string_view value, char delimiter)
{
	for (;;)
	{
		size_t end = list.find(delimiter);

		// Blanks count in the comparison, and an empty list holds one empty item.
		if (list.substr(0, end) == value)
			return SUCCEED;

		if (std::string_view::npos == end)
			return FAIL;

		list.remove_prefix(end + 1);
	}
}

size_t orv_find_nocase(std::string_view haystack, std::string_view needle)
{
	if (needle.empty())
		return 0;

	if (needle.size() > haystack.size())
		return std::string_view::npos;

	// The size check above keeps this subtraction from wrapping.
	for (size_t pos = 0; pos <= haystack.size() - needle.size(); pos++)
	{
		size_t i = 0;

		while (i < needle.size() && lower(haystack[pos + i]) == lower(needle[i]))
			i++;

		if (i == needle.size())
			return pos;
	}

	return std::string_view::npos;
}

int orv_compare_nocase_n(std::string_view a, std::string_view b, size_t n)
{
	for (size_t i = 0; i < n; i++)
	{
		// Bytes compare as unsigned, so those from 0x80 up sort after ASCII.
		unsigned char ca = i < a.size() ? static_cast<unsigned char>(lower(a[i])) : 0;
		unsigned char cb = i < b.size() ? static_cast<unsigned char>(lower(b[i])) : 0;

		if (ca != cb)
			return ca < cb ? -1 : 1;

		if (0 == ca)
			break;
	}

	return 0;
}

void orv_to_upper(std::string& text)
{
	for (char& c : text)
		c = upper(c);
}

void orv_to_upper(char* text)
{
	for (; '\0' != *text; text++)
		*text = upper(*text);
}

void orv_drop_trailing_zeros(std::string& number)
{
	// Zeros at the end of an exponent carry value, as in "1.5e10".
	if (std::string::npos != number.find_first_of("eE"))
		return;

	size_t point = number.find('.');

	if (std::string::npos == point)
		return;

	size_t last = number.find_last_not_of('0');

	// The point itself is not a zero, so last is never npos: "1.500" is cut to "1.5", and "2.00",
	// where last is the point, to "2".
	number.resize(last == point ? point : last + 1);
}
